// A small X11 client for the desktop tests: makes windows that other programs must see, and looks
// at the windows of the display from outside.
//
//   nubika_test_window create TITLE [--size WxH] [--wm-name-only] [--framed]
//       Opens a top-level window with the title (UTF-8, in _NET_WM_NAME and WM_NAME; with
//       --wm-name-only in WM_NAME alone), prints its id in hexadecimal and keeps it open until
//       the program is ended. --framed puts it inside a frame window first, as window managers do.
//   nubika_test_window find TITLE
//       Prints "ID WIDTHxHEIGHT+X+Y" for every window of that title anywhere in the tree that is
//       on the screen (mapped, and its parents too); exit status 1 when there is none.
//   nubika_test_window children ID
//       Prints "ID WIDTHxHEIGHT+X+Y TITLE" for each child of the window.
//   nubika_test_window close ID
//       Asks the window to close, as a window manager's close button does.
//   nubika_test_window pixel ID X Y
//       Prints the colour of a pixel of the window as RRGGBB.
//   nubika_test_window cursor -
//       Prints "visible" or "hidden": whether the cursor shown at the pointer has any pixel.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

std::string Title(Display* d, Window w) {
  const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, net_wm_name, 0, 256, False, utf8, &type, &format, &n, &after,
                         &data) == Success &&
      data && type == utf8) {
    title.assign(reinterpret_cast<char*>(data), n);
  }
  if (data) XFree(data);
  if (!title.empty()) return title;
  XTextProperty p{};
  if (XGetWMName(d, w, &p) && p.value) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &p, &list, &count) >= Success && list && count > 0) {
      title = list[0];
      XFreeStringList(list);
    } else {
      title.assign(reinterpret_cast<char*>(p.value), p.nitems);
    }
    XFree(p.value);
  }
  return title;
}

void PrintGeometry(Display* d, Window w, const char* suffix) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a)) return;
  std::printf("0x%lx %dx%d+%d+%d%s\n", w, a.width, a.height, a.x, a.y, suffix);
}

std::vector<Window> Children(Display* d, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids) out.assign(kids, kids + n);
  if (kids) XFree(kids);
  return out;
}

int Find(Display* d, Window w, const std::string& title) {
  int found = 0;
  for (Window child : Children(d, w)) {
    XWindowAttributes a{};
    if (Title(d, child) == title && XGetWindowAttributes(d, child, &a) &&
        a.map_state == IsViewable) {
      PrintGeometry(d, child, "");
      ++found;
    }
    found += Find(d, child, title);
  }
  return found;
}

int Create(Display* d, int argc, char** argv) {
  const std::string title = argv[2];
  unsigned width = 200, height = 150;
  bool wm_name_only = false, framed = false;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      std::sscanf(argv[++i], "%ux%u", &width, &height);
    } else if (!std::strcmp(argv[i], "--wm-name-only")) {
      wm_name_only = true;
    } else if (!std::strcmp(argv[i], "--framed")) {
      framed = true;
    }
  }
  const int screen = DefaultScreen(d);
  Window parent = RootWindow(d, screen);
  if (framed) {
    parent = XCreateSimpleWindow(d, parent, 10, 10, width + 8, height + 30, 0, 0, 0x808080);
    XMapWindow(d, parent);
  }
  const Window w = XCreateSimpleWindow(d, parent, framed ? 4 : 10, framed ? 26 : 10, width, height,
                                       0, BlackPixel(d, screen), 0x3366CC);
  if (!wm_name_only) {
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  }
  // WM_NAME in the encoding the locale gives (compound text for Japanese in a UTF-8 locale).
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty p{};
  if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &p) >= Success) {
    XSetWMName(d, w, &p);
    XFree(p.value);
  }
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  XSync(d, False);
  std::printf("0x%lx\n", w);
  std::fflush(stdout);
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  std::signal(SIGINT, [](int) { g_stop = 1; });
  while (!g_stop) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s create|find|children|close|pixel ...\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const std::string command = argv[1];
  if (command == "create") return Create(d, argc, argv);
  if (command == "cursor") {
    XFixesCursorImage* cursor = XFixesGetCursorImage(d);
    if (!cursor) return 1;
    bool any = false;
    for (unsigned i = 0; i < static_cast<unsigned>(cursor->width) * cursor->height; ++i) {
      if ((cursor->pixels[i] >> 24) & 0xFF) any = true;
    }
    XFree(cursor);
    std::printf("%s\n", any ? "visible" : "hidden");
    return 0;
  }
  if (command == "find") return Find(d, DefaultRootWindow(d), argv[2]) > 0 ? 0 : 1;
  const Window w = std::strtoul(argv[2], nullptr, 0);
  if (command == "children") {
    for (Window child : Children(d, w)) {
      PrintGeometry(d, child, (" " + Title(d, child)).c_str());
    }
    return 0;
  }
  if (command == "close") {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
  }
  if (command == "pixel" && argc >= 5) {
    XImage* image =
        XGetImage(d, w, std::atoi(argv[3]), std::atoi(argv[4]), 1, 1, AllPlanes, ZPixmap);
    if (!image) return 1;
    std::printf("%06lx\n", XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return 0;
  }
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}
