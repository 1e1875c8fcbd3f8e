/*
 * Looks up, measures, creates and destroys X11 windows over one shared Xlib connection. The
 * functions that send requests about a window hold an ErrorTrap while they work, as the window may
 * go away between two requests. Xlib queues requests and reports their errors later, so failed()
 * synchronises with the server before it reads the count. The trap replaces the process-wide error
 * handler for its lifetime and then puts back the one it found, which may be TolerantHandler.
 */
#include "platform/os/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace nubika::os {

namespace {

// Opened once: a failed open leaves nullptr for the rest of the process and is not tried again.
Display* Connection() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// While one lives, X errors are counted instead of ending the process (Xlib's default handler
// exits). Windows of other programs can vanish between any two requests.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    errors_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::Handle);
  }
  ~ErrorTrap() {
    // Errors of requests still in the queue must arrive while Handle is installed, or the previous
    // handler would get them.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // True when any request since the trap was set failed.
  bool failed() {
    XSync(display_, False);
    return errors_ != 0;
  }

 private:
  static int Handle(Display*, XErrorEvent*) {
    ++errors_;
    return 0;
  }
  // Static because an Xlib error handler gets no user pointer. Traps alive together share the
  // count, and setting a second one clears it.
  static inline int errors_ = 0;
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

std::string Latin1ToUtf8(const unsigned char* text, unsigned long length) {
  std::string out;
  for (unsigned long i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Latin-1 codes equal the Unicode code points, so two bytes are enough: 0xE9 becomes 0xC3
      // 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool NetWmNameIs(Display* display, Window window, std::string_view title) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is given in 32-bit units. A 10-byte title asks for 4 units, or 16 bytes, enough to
  // hold an equal name; a name beyond that leaves after above 0 and cannot match.
  const long max_longs = static_cast<long>(title.size() / 4 + 2);
  if (XGetWindowProperty(display, window, net_wm_name, 0, max_longs, False, utf8, &type, &format,
                         &count, &after, &data) != Success) {
    return false;
  }
  const bool same = data && type == utf8 && format == 8 && after == 0 &&
                    std::string_view(reinterpret_cast<const char*>(data), count) == title;
  if (data) XFree(data);
  return same;
}

bool WmNameIs(Display* display, Window window, std::string_view title) {
  XTextProperty property{};
  if (!XGetWMName(display, window, &property) || !property.value) return false;
  bool same = false;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (property.format == 8 && property.encoding == utf8) {
    same =
        std::string_view(reinterpret_cast<const char*>(property.value), property.nitems) == title;
  } else if (property.format == 8 && property.encoding == XA_STRING) {
    same = Latin1ToUtf8(property.value, property.nitems) == title;
  } else {
    // Compound text and other encodings: let Xlib convert them.
    char** list = nullptr;
    int n = 0;
    // The result is negative on failure and otherwise the number of characters that could not be
    // converted, so a partial conversion is compared as well. Only the first string of the list
    // counts.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &n) >= Success && list) {
      same = n > 0 && list[0] && std::string_view(list[0]) == title;
      XFreeStringList(list);
    }
  }
  XFree(property.value);
  return same;
}

bool TitleIs(Display* display, Window window, std::string_view title) {
  return NetWmNameIs(display, window, title) || WmNameIs(display, window, title);
}

std::vector<Window> Children(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(display, window, &root, &parent, &children, &n) && children) {
    out.assign(children, children + n);
  }
  if (children) XFree(children);
  return out;
}

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler g_before_tolerant = nullptr;

int TolerantHandler(Display* display, XErrorEvent* error) {
  switch (error->error_code) {
    // The window itself, drawing on it, and the graphics contexts made for it, which fail to be
    // created and then to be freed once it is gone.
    case BadWindow:
    case BadDrawable:
    case BadMatch:
    case BadGC:
    case BadPixmap:
      return 0;
    default:
      break;
  }
  return g_before_tolerant ? g_before_tolerant(display, error) : 0;
}

}  // namespace

void TolerateVanishedWindows() {
  static bool installed = false;
  // A second installation would save TolerantHandler as its own predecessor, and an error outside
  // its list would then recurse without end.
  if (installed) return;
  installed = true;
  g_before_tolerant = XSetErrorHandler(&TolerantHandler);
}

bool DisplayAvailable() {
  return Connection() != nullptr;
}

X11Window RootWindowId() {
  Display* display = Connection();
  return display ? DefaultRootWindow(display) : 0;
}

bool TopLevelWindowExists(std::string_view title) {
  Display* display = Connection();
  if (!display) return false;
  ErrorTrap trap(display);
  for (Window top : Children(display, DefaultRootWindow(display))) {
    if (TitleIs(display, top, title)) return true;
    for (Window client : Children(display, top)) {
      if (TitleIs(display, client, title)) return true;
    }
  }
  return false;
}

bool WindowExists(X11Window window) {
  return WindowSize(window).ok();
}

Result<WindowExtent> WindowSize(X11Window window) {
  Display* display = Connection();
  if (!display || window == 0) return Error{ErrorCode::NotFound, "no such window"};
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  const int ok = XGetWindowAttributes(display, static_cast<Window>(window), &attributes);
  if (!ok || trap.failed()) return Error{ErrorCode::NotFound, "no such window"};
  return WindowExtent{attributes.width, attributes.height};
}

Result<X11Window> CreateChildWindow(X11Window parent, WindowExtent size, std::string_view title) {
  Display* display = Connection();
  if (!display || parent == 0) return Error{ErrorCode::NotFound, "no such window"};
  ErrorTrap trap(display);
  // X refuses a window with a zero side, so sizes of 0 or less become 1.
  const unsigned width = size.width > 0 ? static_cast<unsigned>(size.width) : 1;
  const unsigned height = size.height > 0 ? static_cast<unsigned>(size.height) : 1;
  const unsigned long black = BlackPixel(display, DefaultScreen(display));
  const Window child = XCreateSimpleWindow(display, static_cast<Window>(parent), 0, 0, width,
                                           height, 0, black, black);
  // XCreateSimpleWindow returns an id chosen on the client side even when the server refuses the
  // request; only the synchronised error count tells whether the window exists.
  if (trap.failed() || child == 0) return Error{ErrorCode::NotFound, "no such window"};
  // XStoreName needs a terminating zero, which a string_view does not promise.
  const std::string name(title);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, child, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XStoreName(display, child, name.c_str());
  XMapWindow(display, child);
  // The count still runs from the start of the trap, so this covers the property and map requests;
  // the parent may have vanished in the meantime.
  if (trap.failed()) {
    XDestroyWindow(display, child);
    return Error{ErrorCode::NotFound, "no such window"};
  }
  return static_cast<X11Window>(child);
}

void DestroyChildWindow(X11Window window) {
  Display* display = Connection();
  if (!display || window == 0) return;
  // The trap's destructor waits for the server, so the request has been handled on return, and the
  // error for a window already gone is absorbed.
  ErrorTrap trap(display);
  XDestroyWindow(display, static_cast<Window>(window));
}

}  // namespace nubika::os
