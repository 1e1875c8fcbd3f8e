// Real audio in tests: tone fixtures written at run time, and SDL's "disk" audio driver, which
// writes the mix into a file, read back and analysed for which tone sounds when.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nubika::media::testing {

// A stretch of sine tone; 0 Hz is silence.
struct Tone {
  int hertz = 0;
  double seconds = 0;
};

// 44100 Hz, 16-bit stereo PCM of `tones` one after the other.
std::vector<std::int16_t> TonePcm(const std::vector<Tone>& tones);

void WriteWav(const std::filesystem::path& path, const std::vector<Tone>& tones);

// Encodes `tones` as MP3 with lame. False when lame is not installed (the caller skips).
bool WriteMp3(const std::filesystem::path& path, const std::vector<Tone>& tones);

// A .cue/.bin disc image with one track per entry; a track of 0 Hz that is marked `data` is a
// MODE1 data track. Returns the .cue path.
struct ImageTrack {
  Tone tone;
  bool data = false;
};
std::filesystem::path WriteCdImage(const std::filesystem::path& folder,
                                   const std::vector<ImageTrack>& tracks);

// A fresh scratch folder under the system's temporary folder, removed by the destructor.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points SDL's audio at the disk driver writing into `file`; call before the output opens.
void UseDiskAudio(const std::filesystem::path& file);

// What the disk driver has written so far.
class Recording {
 public:
  explicit Recording(std::filesystem::path file) : file_(std::move(file)) {}
  std::int64_t Frames() const;
  // Waits (generously) until `frames` frames are written; false on time-out.
  bool WaitFrames(std::int64_t frames) const;
  // The left channel of frames [from, to).
  std::vector<std::int16_t> Left(std::int64_t from, std::int64_t to) const;

 private:
  std::filesystem::path file_;
};

inline constexpr std::int64_t kRate = 44100;
inline std::int64_t Seconds(double s) {
  return static_cast<std::int64_t>(s * kRate);
}

// Which of `candidates` sounds in each window of `windowFrames` (0 for silence).
std::vector<int> TonesHeard(const std::vector<std::int16_t>& left,
                            const std::vector<int>& candidates, std::int64_t windowFrames = 2048);

// Consecutive windows of one tone, shorter runs (transitions) dropped.
struct ToneRun {
  int hertz = 0;
  double startSeconds = 0;
  double seconds = 0;
};
std::vector<ToneRun> ToneRuns(const std::vector<int>& tones, std::int64_t windowFrames = 2048,
                              int minWindows = 3);
std::string Describe(const std::vector<ToneRun>& runs);

}  // namespace nubika::media::testing
