#include "os/linux/x11/x11_layered_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <deque>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "os/linux/x11/x11_display.h"
#include "os/linux/x11/x11_opaque_region.h"

namespace velloran::os::linux_os {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::vector<XRectangle> to_x_rectangles(const std::vector<PixelRect>& region) {
  std::vector<XRectangle> rectangles;
  rectangles.reserve(region.size());
  for (const auto& r : region)
    rectangles.push_back({static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                          static_cast<unsigned short>(r.height)});
  return rectangles;
}

}  // namespace

class X11LayeredWindowHost::Window final : public LayeredWindow {
 public:
  static Expected<std::shared_ptr<Window>, std::string> create(const std::string& display_name,
                                                                    const LayeredWindowOptions& options) {
    auto display = open_display(display_name);
    if (!display) return forward_error(display);
    Display* d = display->get();
    int shape_event = 0, shape_error = 0, shape_major = 0, shape_minor = 0;
    if (!XShapeQueryExtension(d, &shape_event, &shape_error) || !XShapeQueryVersion(d, &shape_major, &shape_minor) ||
        (shape_major == 1 && shape_minor < 1))
      return std::unexpected(std::string("the display has no input shapes"));
    XVisualInfo visual{};
    // Frames are 32-bit words with alpha on top: the visual must lay its colours out the same way.
    if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &visual) || visual.red_mask != 0xFF0000 ||
        visual.green_mask != 0xFF00 || visual.blue_mask != 0xFF)
      return std::unexpected(std::string("the display has no 32-bit ARGB visual"));
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return std::unexpected(std::string("cannot make a wake-up descriptor"));
    return std::shared_ptr<Window>(new Window(std::move(*display), visual, wake, options));
  }

  ~Window() override {
    release();
    close(wake_fd_);
  }

  void show_no_activate() override {
    post([this] {
      XMapRaised(display_.get(), window_);
      mapped_ = true;
    });
  }
  void hide() override {
    post([this] {
      XUnmapWindow(display_.get(), window_);
      mapped_ = false;
    });
  }
  void move_topmost(std::int32_t x, std::int32_t y) override {
    post([this, x, y] {
      XMoveWindow(display_.get(), window_, x, y);
      XRaiseWindow(display_.get(), window_);
    });
  }

  void present(const LayeredFrame& frame) override {
    const auto count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    if (!display_ || frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < count) return;
    Display* d = display_.get();
    if (frame.width != width_ || frame.height != height_) {
      width_ = frame.width;
      height_ = frame.height;
      XResizeWindow(d, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    }
    shown_.assign(frame.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(count));
    update_shape();
    paint();
  }

  void quit() {
    quit_ = true;
    wake();
  }

  void run_loop(std::chrono::milliseconds asked, const std::function<void(LayeredWindow&)>& on_timer) {
    const auto interval = std::max(asked, std::chrono::milliseconds(1));
    Display* d = display_.get();
    auto next_tick = SteadyClock::now() + interval;
    while (!quit_) {
      run_jobs();
      handle_events();
      const auto now = SteadyClock::now();
      // Nobody sees the frames of an unmapped window: the beat waits for the next show, which
      // wakes the loop, instead of waking it 60 times a second.
      if (!mapped_) next_tick = now + interval;
      if (mapped_ && now >= next_tick) {
        on_timer(*this);
        // A frame that shows nothing new draws nothing: the settled manager's uncut comes here.
        if (settling()) update_shape();
        next_tick += interval;
        // A loop that fell behind starts a new beat instead of catching up in a burst.
        if (next_tick <= now) next_tick = now + interval;
        continue;
      }
      XFlush(d);
      if (XPending(d) > 0) continue;
      pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_tick - now).count();
      poll(waits, 2, mapped_ ? static_cast<int>(left) : -1);
      std::uint64_t count = 0;
      (void)!read(wake_fd_, &count, sizeof count);
    }
    {
      std::lock_guard lock(jobs_mutex_);
      closed_ = true;
      jobs_.clear();
    }
    // Others may hold the window longer; its connection goes with the loop.
    release();
  }

 private:
  Window(DisplayPtr display, const XVisualInfo& visual, int wake_fd, const LayeredWindowOptions& options)
      : display_(std::move(display)), visual_(visual.visual), wake_fd_(wake_fd), width_(options.width),
        height_(options.height) {
    Display* d = display_.get();
    const ::Window root = DefaultRootWindow(d);
    colormap_ = XCreateColormap(d, root, visual_, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = colormap_;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0, 32,
                            InputOutput, visual_,
                            CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    gc_ = XCreateGC(d, window_, 0, nullptr);
    std::string class_name = options.class_name;
    std::string instance = "velloran";
    XClassHint hint{instance.data(), class_name.data()};
    XSetClassHint(d, window_, &hint);
    XStoreName(d, window_, "");
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(""), 0);
    // Clicks pass through to the windows below.
    XShapeCombineRectangles(d, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // Nothing shows until the first frame.
    XShapeCombineRectangles(d, window_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    compositor_selection_ = XInternAtom(d, fmt::format("_NET_WM_CM_S{}", DefaultScreen(d)).c_str(), False);
    if (int events = 0, errors = 0; XFixesQueryExtension(d, &events, &errors)) {
      // Watched before it is first read, so no change goes unseen.
      XFixesSelectSelectionInput(d, window_, compositor_selection_,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
      xfixes_events_ = events;
      // One already running has long taken the screen.
      if (XGetSelectionOwner(d, compositor_selection_) != None) manager_since_ = SteadyClock::now() - kCompositorSettle;
    }
    XFlush(d);
  }

  void release() {
    if (!display_) return;
    Display* d = display_.get();
    XFreeGC(d, gc_);
    XDestroyWindow(d, window_);
    XFreeColormap(d, colormap_);
    display_.reset();
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(jobs_mutex_);
      if (closed_) return;
      jobs_.push_back(std::move(job));
    }
    wake();
  }

  void wake() {
    std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
  }

  void run_jobs() {
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(jobs_mutex_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
  }

  void handle_events() {
    Display* d = display_.get();
    bool exposed = false, manager_changed = false;
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      exposed |= event.type == Expose;
      if (xfixes_events_ && event.type == *xfixes_events_ + XFixesSelectionNotify) {
        const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        // Its window gone or its client closed, the manager has left too.
        note_manager(notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner != None);
        manager_changed = true;
      }
    }
    if (manager_changed) update_shape();
    if (exposed || manager_changed) paint();
  }

  void note_manager(bool present) {
    if (!present)
      manager_since_.reset();
    else if (!manager_since_)
      manager_since_ = SteadyClock::now();
  }

  // Told by the server when it changes; asked at each frame where the server cannot tell. A
  // manager that just came blends only once settled: until then the window stays cut.
  bool composited() {
    if (!xfixes_events_) note_manager(XGetSelectionOwner(display_.get(), compositor_selection_) != None);
    return manager_since_ && SteadyClock::now() - *manager_since_ >= kCompositorSettle;
  }
  bool settling() const { return manager_since_ && bounding_cut_; }

  void paint() {
    if (shown_.empty()) return;
    XImage image{};
    image.width = width_;
    image.height = height_;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(shown_.data());
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 32;
    image.bytes_per_line = width_ * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (!XInitImage(&image)) return;
    XPutImage(display_.get(), window_, gc_, &image, 0, 0, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_));
  }

  // A compositing manager blends the window's alpha itself; without one the shape cuts the
  // transparent parts away, or they would show black.
  void update_shape() {
    if (shown_.empty()) return;
    Display* d = display_.get();
    if (composited()) {
      if (!bounding_cut_) return;
      XShapeCombineMask(d, window_, ShapeBounding, 0, 0, None, ShapeSet);
      bounding_cut_ = false;
      bounding_.clear();
      return;
    }
    auto region = opaque_region({width_, height_, shown_});
    if (bounding_cut_ && region == bounding_) return;
    auto rectangles = to_x_rectangles(region);
    XShapeCombineRectangles(d, window_, ShapeBounding, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()),
                            ShapeSet, YXBanded);
    bounding_cut_ = true;
    bounding_ = std::move(region);
  }

  DisplayPtr display_;
  Visual* visual_;
  int wake_fd_;
  int width_, height_;
  Colormap colormap_ = 0;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  Atom compositor_selection_ = None;
  std::optional<int> xfixes_events_;
  // Since when a compositing manager owns the screen's selection; none without one.
  std::optional<SteadyClock::time_point> manager_since_;
  // Touched by the loop thread only, in its jobs.
  bool mapped_ = false;
  // The pixels on screen, kept to paint them again when the server lost them.
  std::vector<std::uint32_t> shown_;
  // Whether the bounding shape is cut to a region (the empty one before the first frame).
  bool bounding_cut_ = true;
  std::vector<PixelRect> bounding_;
  std::atomic<bool> quit_{false};
  std::mutex jobs_mutex_;
  bool closed_ = false;
  std::deque<std::function<void()>> jobs_;
};

X11LayeredWindowHost::X11LayeredWindowHost(std::string display_name) : display_name_(std::move(display_name)) {}

Expected<void, std::string> X11LayeredWindowHost::run(
    const LayeredWindowOptions& options, const std::function<void(std::shared_ptr<LayeredWindow>)>& on_created,
    const std::function<void(LayeredWindow&)>& on_timer) {
  auto created = Window::create(display_name_, options);
  if (!created) return forward_error(created);
  auto window = std::move(*created);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return {};
    std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    windows_.push_back(window);
  }
  on_created(window);
  window->run_loop(options.timer_interval, on_timer);
  return {};
}

void X11LayeredWindowHost::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (const auto& weak : windows_)
    if (auto window = weak.lock()) window->quit();
}

}  // namespace velloran::os::linux_os
