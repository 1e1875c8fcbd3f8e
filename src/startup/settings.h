// The settings record and the settings file "ヌビカ.ini".
//
// The record is process-wide: start-up fills it once with ReadSettings, the saver and the music
// player read it, and the settings dialog changes it and writes it back with SaveSettings. The
// file holds one section, "Section", whose keys are listed in settings.cpp beside the defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace nubika::startup {

struct SaverSettings {
  std::int16_t ChangeMode = 0;  // 0 sorted order, anything else random order
  std::int16_t SizeMode = 0;    // 0 natural size, centred; anything else fitted to the screen
  std::int16_t Interval = 0;    // seconds between picture changes, minus one
  std::int32_t BackColour = 0;  // 0x00BBGGRR
  std::string PictureFolder;    // root of the picture tree; "" when unset or missing
  std::array<std::int16_t, 4> KindFlags{};  // BMP, GIF, JPEG, WMF; a kind is on only when 1
  std::int16_t MusicSource = 0;             // 0 none, 1 audio CD, 2 music file
  std::int16_t RepeatTrack = 0;             // audio-CD track played over and over; 0 none
  std::string MusicFile;    // full path of the MP3 or WAV file; "" when unset or unreadable
  std::string MusicFolder;  // where the music-file chooser opens (not stored)
  std::int16_t HolesAcross = 0;
  std::int16_t HolesDown = 0;
};

// The process-wide record. Zero-filled until ReadSettings runs; the preview mode never reads it.
SaverSettings& Settings();

// The name of the settings file, and its full path for this process (see platform/os/paths.h:
// NUBIKA_SETTINGS, else the program folder when writable, else the configuration folder).
inline constexpr const char* kSettingsFileName = "ヌビカ.ini";
Result<std::string> SettingsFilePath();

// What ReadSettings needs from outside the file.
struct ReadContext {
  std::string file;           // the settings file
  std::string programFolder;  // MusicFolder when no music file is set
  int screenWidth = 0;        // primary screen in pixels; 0 when unknown (no hole-count limit)
  int screenHeight = 0;
};

// A context for this process: SettingsFilePath() (or "" when no location can be found, which
// reads as a missing file), the program folder and the given screen size.
ReadContext CurrentReadContext(int screenWidth, int screenHeight);

// Fills Settings() from the file: defaults for missing keys, the conversion and range rules of
// each key, the picture list rebuilt from the folder and kinds read (image_list.h), the music
// file checked and MusicFolder derived. Never fails as a whole.
void ReadSettings(const ReadContext& context);

// The values the settings dialog's controls hold when the user confirms. Everything else is
// written from Settings().
struct DialogValues {
  std::int16_t Interval = 0;
  std::int32_t BackColour = 0;
  std::string PictureFolder;    // the folder text shown; also becomes Settings().PictureFolder
  std::string RepeatTrackText;  // the repeat-track entry as typed; its number becomes RepeatTrack
  std::int16_t HolesAcross = 0;
  std::int16_t HolesDown = 0;
};

// The save sequence: writes every key in its fixed order into the file (created with its folder
// when missing), as one atomic replacement. Settings().PictureFolder and RepeatTrack take their
// new values even when the write fails; a failure is returned so the dialog can tell the user.
Status SaveSettings(const std::string& file, const DialogValues& values);

// The repeat-track entry as a number: rounded to the nearest whole number (ties to even) when
// the text is numeric and fits a 16-bit signed integer, otherwise 0.
std::int16_t RepeatTrackFromText(const std::string& text);

// A number in the file's form: one leading blank when zero or positive, "-" when negative.
std::string FormatProfileNumber(std::int32_t value);

}  // namespace nubika::startup
