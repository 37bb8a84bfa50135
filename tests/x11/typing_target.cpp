#include "typing_target.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "os/linux/x11/x11_typing.h"
#include "support/utf8.h"

namespace velloran::testing {

TypingTarget::TypingTarget(const std::string& display_name, const std::string& wm_class)
    : display_(XOpenDisplay(display_name.c_str())) {
  if (!display_) throw std::runtime_error("cannot open test display " + display_name);
  if (pipe(wake_) != 0) throw std::runtime_error("pipe failed");
  Window root = DefaultRootWindow(display_);
  window_ = XCreateSimpleWindow(display_, root, 10, 10, 200, 100, 0, 0, 0);
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  std::string both = "target" + std::string(1, '\0') + wm_class + std::string(1, '\0');
  XChangeProperty(display_, window_, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(both.data()), static_cast<int>(both.size()));
  XMapWindow(display_, window_);
  for (XEvent event;;) {
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
    if (event.type == MapNotify) break;
  }
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
  long active = static_cast<long>(window_);
  XChangeProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&active), 1);
  XSync(display_, False);
  thread_ = std::thread([this] { run(); });
}

TypingTarget::~TypingTarget() {
  quit_ = true;
  char byte = 1;
  (void)!write(wake_[1], &byte, 1);
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
  XCloseDisplay(display_);
}

std::string TypingTarget::typed() const {
  std::lock_guard lock(mutex_);
  return typed_;
}

bool TypingTarget::wait_typed(std::size_t bytes, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return typed_more_.wait_for(lock, limit, [&] { return typed_.size() >= bytes; });
}

std::vector<std::string> TypingTarget::pasted() const {
  std::lock_guard lock(mutex_);
  return pasted_;
}

void TypingTarget::run() {
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom property = XInternAtom(display_, "TARGET_PASTE", False);
  while (!quit_) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
      } else if (event.type == KeyPress) {
        KeySym sym = NoSymbol;
        char ignored[8];
        XLookupString(&event.xkey, ignored, sizeof ignored, &sym, nullptr);
        if ((event.xkey.state & ControlMask) && (sym == XK_v || sym == XK_V)) {
          XConvertSelection(display_, clipboard, utf8, property, window_, CurrentTime);
          XFlush(display_);
        } else if (char32_t c = os::linux_os::keysym_character(sym); c != 0 && !(event.xkey.state & ControlMask)) {
          std::lock_guard lock(mutex_);
          support::append_utf8(typed_, c);
          typed_more_.notify_all();
        }
      } else if (event.type == SelectionNotify && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        std::lock_guard lock(mutex_);
        pasted_.emplace_back(data ? reinterpret_cast<char*>(data) : "", data ? count : 0);
        if (data) XFree(data);
      }
    }
    pollfd waits[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    poll(waits, 2, 1000);
  }
}

}  // namespace velloran::testing
