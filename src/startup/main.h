// The program's entry: the single-instance check and the dispatch on the screen-saver switches.
//
// The command line is the program's arguments joined by blanks, as a screen-saver host hands it
// over: "/s" (or "-s", any letter case) runs the saver full screen with the cursor hidden, an
// empty command line runs it with the cursor left alone, "/c" (also "/c:1234") opens the settings
// dialog, "/p 1234" draws the preview into the host window 1234, "/a" ends at once, anything else
// ends at once too. As a hack of an X11 screen-saver daemon the program also accepts
// "-window-id ID" (draw into that window), and "-root" (draw into the window named by
// $XSCREENSAVER_WINDOW, else into the root window).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubika::startup {

// The saver window's and the settings dialog's titles, by which a running instance is known.
inline constexpr std::string_view kSaverTitle = "Pellisand_Main";
inline constexpr std::string_view kDialogTitle = "○ヌビカ●";

// The program's arguments (without the program name) joined by single blanks.
std::string JoinCommandLine(const std::vector<std::string>& args);

// The second character of the command line, upper-cased; '\0' when it has fewer than two.
char ModeLetter(std::string_view commandLine);

// A window id written in decimal or, after "0x", in hexadecimal, with leading blanks skipped and
// the number ending at the first character that cannot continue it. A decimal fraction is rounded
// to the nearest whole number, ties to even. Nullopt when there is no number, or it is 0,
// negative or beyond 32 bits: such an id cannot name a window.
std::optional<std::uint32_t> ParseWindowNumber(std::string_view text);

// The preview host of a "/p" command line: the number from its fourth character on.
std::optional<std::uint32_t> PreviewHandle(std::string_view commandLine);

enum class LaunchMode {
  Preview,      // "/p": preview into a host window
  HostedSaver,  // "-window-id" or "-root": the saver drawn into a window the daemon owns
  Password,     // "/a"
  Configure,    // "/c"
  Saver,        // "/s" or an empty command line
  Nothing,      // any other command line
};

struct Launch {
  LaunchMode mode = LaunchMode::Nothing;
  bool hideCursor = false;  // Saver started by "S" (not by an empty command line)
  // Preview and HostedSaver: the window to draw in; nullopt when the id given is not a window
  // number. HostedSaver with `root` set draws into the root window instead.
  std::optional<std::uint32_t> window;
  bool root = false;
};

// Reads the arguments the way Main does. `xscreensaverWindow` is $XSCREENSAVER_WINDOW, or
// nullptr when it is not set.
Launch ParseLaunch(const std::vector<std::string>& args, const char* xscreensaverWindow);

// Runs the program for these arguments and returns the process's exit code: 0 for every normal
// end, including the silent ones; 1 when there is no display to run on or the host window given
// does not exist.
int Main(const std::vector<std::string>& args);

}  // namespace nubika::startup
