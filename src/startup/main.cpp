#include "startup/main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/cursor.h"
#include "platform/os/x11_windows.h"
#include "platform/raster/fill.h"
#include "platform/raster/surface.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/toolkit/event_loop.h"
#include "platform/toolkit/message_box.h"
#include "saver/preview_window.h"
#include "saver/saver_window.h"
#include "startup/image_list.h"
#include "startup/settings.h"

namespace nubika::startup {

// --- Command line ------------------------------------------------------------------------------

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) line.push_back(' ');
    line += args[i];
  }
  return line;
}

char ModeLetter(std::string_view commandLine) {
  if (commandLine.size() < 2) return '\0';
  const char c = commandLine[1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number at the start of text and how many characters it took; nullopt when none.
std::optional<std::uint32_t> ReadNumber(std::string_view text, std::size_t* used) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
    ++pos;
  constexpr std::uint64_t kMax = 0xFFFFFFFFu;
  std::uint64_t value = 0;
  if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    std::size_t digits = pos + 2;
    while (digits < text.size() && HexDigit(text[digits]) >= 0) {
      value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[digits]));
      if (value > kMax) return std::nullopt;
      ++digits;
    }
    if (digits == pos + 2) return std::nullopt;
    *used = digits;
  } else {
    std::size_t whole_digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
      if (value > kMax) return std::nullopt;
      ++pos;
      ++whole_digits;
    }
    std::size_t fraction_digits = 0;
    if (pos < text.size() && text[pos] == '.') {
      // Rounded to the nearest whole number, ties to even: only the first fraction digit and
      // whether any other digit is nonzero decide.
      int first = -1;
      bool rest_nonzero = false;
      std::size_t f = pos + 1;
      for (; f < text.size() && text[f] >= '0' && text[f] <= '9'; ++f, ++fraction_digits) {
        if (first < 0) {
          first = text[f] - '0';
        } else if (text[f] != '0') {
          rest_nonzero = true;
        }
      }
      if (whole_digits + fraction_digits > 0) pos = f;
      if (first > 5 || (first == 5 && (rest_nonzero || (value & 1)))) ++value;
      if (value > kMax) return std::nullopt;
    }
    if (whole_digits + fraction_digits == 0) return std::nullopt;
    *used = pos;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A whole argument that is a window number and nothing else.
std::optional<std::uint32_t> WholeWindowNumber(std::string_view text) {
  std::size_t used = 0;
  std::optional<std::uint32_t> n = ReadNumber(text, &used);
  if (!n || used != text.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::uint32_t> ParseWindowNumber(std::string_view text) {
  std::size_t used = 0;
  return ReadNumber(text, &used);
}

std::optional<std::uint32_t> PreviewHandle(std::string_view commandLine) {
  if (commandLine.size() < 4) return std::nullopt;
  return ParseWindowNumber(commandLine.substr(3));
}

Launch ParseLaunch(const std::vector<std::string>& args, const char* xscreensaverWindow) {
  Launch launch;
  // The daemon's conventions first: its options are whole words, which the switches never are.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-window-id") {
      launch.mode = LaunchMode::HostedSaver;
      if (i + 1 < args.size()) launch.window = WholeWindowNumber(args[i + 1]);
      return launch;
    }
  }
  for (const std::string& arg : args) {
    if (arg == "-root") {
      launch.mode = LaunchMode::HostedSaver;
      if (xscreensaverWindow && *xscreensaverWindow) {
        launch.window = WholeWindowNumber(xscreensaverWindow);
      } else {
        launch.root = true;
      }
      return launch;
    }
  }

  const std::string line = JoinCommandLine(args);
  switch (ModeLetter(line)) {
    case 'P':
      launch.mode = LaunchMode::Preview;
      launch.window = PreviewHandle(line);
      break;
    case 'A':
      launch.mode = LaunchMode::Password;
      break;
    case 'C':
      launch.mode = LaunchMode::Configure;
      break;
    case 'S':
      launch.mode = LaunchMode::Saver;
      launch.hideCursor = true;
      break;
    default:
      launch.mode = line.empty() ? LaunchMode::Saver : LaunchMode::Nothing;
      break;
  }
  return launch;
}

// --- Placeholder windows -----------------------------------------------------------------------
//
// SEAM: until the saver window, the preview window and the settings dialog exist, these windows
// stand in for them. They carry the real titles, so that the single-instance check and the
// start-up tests see them, and they end the way the real windows will: the saver on a key or a
// click, the dialog when it is closed, the preview when its host window goes away. The saver,
// preview and dialog each replace their placeholder here with the window of their own unit.

namespace {

using toolkit::Application;
using toolkit::Window;
using toolkit::WindowSpec;
using toolkit::WindowStyle;

// Fills an image of the window's size with one colour and shows it, now and on every expose.
class SolidPainter {
 public:
  SolidPainter(Window& window, raster::Colour colour) : window_(window), colour_(colour) {}
  void Paint() {
    const toolkit::Size size = window_.client_size();
    if (size.width <= 0 || size.height <= 0) return;
    if (image_.width() != size.width || image_.height() != size.height) {
      Result<raster::MemorySurface> created =
          raster::MemorySurface::Create(raster::PixelFormat::Display32, size.width, size.height);
      if (!created) return;
      image_ = std::move(created).value();
      raster::FillRect(image_, {0, 0, size.width, size.height}, colour_);
    }
    (void)window_.Present(image_.own_bitmap());
  }

 private:
  Window& window_;
  raster::Colour colour_;
  raster::MemorySurface image_;
};

int RunDialogPlaceholder(Application& app) {
  Window dialog(app, WindowSpec{std::string(kDialogTitle), WindowStyle::Dialog, {480, 360}, 0});
  SolidPainter painter(dialog, raster::Rgb(0xF0, 0xF0, 0xF0));
  dialog.on_load = [&] {
    dialog.Show();
    painter.Paint();
  };
  dialog.on_paint = [&] { painter.Paint(); };
  if (!dialog.Load()) return 1;
  app.RunModal(dialog);
  return 0;
}

}  // namespace

// --- Main --------------------------------------------------------------------------------------

namespace {

constexpr const char* kMissingPicturesMessage = "設定画面で画像を指定して下さい！！";
constexpr const char* kMessageCaption = "ヌビカ";

void Complain(const char* what) {
  std::fprintf(stderr, "nubika: %s\n", what);
}

std::unique_ptr<sdl::SdlBackend> OpenDisplay() {
  Result<std::unique_ptr<sdl::SdlBackend>> backend = sdl::SdlBackend::Create();
  if (!backend) {
    Complain("cannot open the display");
    return nullptr;
  }
  return std::move(backend).value();
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  // Single-instance check: both titles are looked for before either answer is used.
  const bool saverRunning = os::TopLevelWindowExists(kSaverTitle);
  const bool dialogRunning = os::TopLevelWindowExists(kDialogTitle);
  if (saverRunning || dialogRunning) return 0;

  const Launch launch = ParseLaunch(args, std::getenv("XSCREENSAVER_WINDOW"));

  if (launch.mode == LaunchMode::Preview) {
    // The handle comes from outside: it is used only when it names a window that exists.
    if (!launch.window || !os::WindowExists(*launch.window)) {
      Complain("the preview host window does not exist");
      return 1;
    }
    std::unique_ptr<sdl::SdlBackend> backend = OpenDisplay();
    if (!backend) return 1;
    toolkit::Application app(*backend);
    return saver::RunPreview(app, *launch.window);
  }

  // Every other mode reads the settings, which also builds the picture list. The scan lets the
  // windows of this process stay responsive; there are none yet, but the pump is harmless.
  SetEventPump([] { toolkit::ProcessPendingEvents(); });

  if (launch.mode == LaunchMode::Password || launch.mode == LaunchMode::Nothing) {
    ReadSettings(CurrentReadContext(0, 0));
    return 0;
  }

  std::unique_ptr<sdl::SdlBackend> backend = OpenDisplay();
  if (!backend) return 1;
  toolkit::Application app(*backend);
  const toolkit::Size screen = app.PrimaryScreenSize();
  ReadSettings(CurrentReadContext(screen.width, screen.height));

  switch (launch.mode) {
    case LaunchMode::Configure:
      return RunDialogPlaceholder(app);
    case LaunchMode::HostedSaver: {
      const os::X11Window target = launch.root ? os::RootWindowId() : launch.window.value_or(0);
      if (target == 0 || !os::WindowExists(target)) {
        Complain("the window to draw in does not exist");
        return 1;
      }
      // The daemon owns the screen and its input; a message box would appear over a locked
      // screen, so missing pictures leave its window as it is.
      if (ImageCount() == 0) return 0;
      BuildShowOrder();
      return saver::RunHostedSaver(app, target);
    }
    case LaunchMode::Saver:
      if (ImageCount() == 0) {
        (void)toolkit::ShowMessageBox(app, kMissingPicturesMessage, kMessageCaption);
        return 0;
      }
      BuildShowOrder();
      if (launch.hideCursor) os::ShowCursor(false);
      return saver::RunSaver(app, launch.hideCursor);
    case LaunchMode::Preview:
    case LaunchMode::Password:
    case LaunchMode::Nothing:
      break;
  }
  return 0;
}

}  // namespace nubika::startup
