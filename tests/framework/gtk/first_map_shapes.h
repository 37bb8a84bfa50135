#pragma once
// Watches a display from before a program makes its windows and remembers, for each top-level
// window, its bounding shape at the instant the server first mapped it: what the first frame
// on a screen without a compositing manager showed of it.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct xcb_connection_t;

namespace velloran::fixtures {

struct ShapeAtMap {
  // False: the whole window, its clear parts drawn black without a compositing manager.
  bool shaped = false;
  int width = 0, height = 0;  // extents of the bounding shape
};

class FirstMapShapes {
 public:
  explicit FirstMapShapes(const std::string& display);
  ~FirstMapShapes();
  FirstMapShapes(const FirstMapShapes&) = delete;
  FirstMapShapes& operator=(const FirstMapShapes&) = delete;

  bool watching() const { return connection_ != nullptr; }
  // Nothing until the window has been mapped.
  std::optional<ShapeAtMap> at_first_map(unsigned long window) const;

 private:
  void watch();

  // Its own connection, over XCB: a window gone before it is asked about is an error reply here,
  // not a call of the process's one Xlib error handler (GTK's).
  xcb_connection_t* connection_ = nullptr;
  int shape_events_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<unsigned long, ShapeAtMap> now_;
  std::map<unsigned long, ShapeAtMap> at_map_;
  std::thread thread_;
};

}  // namespace velloran::fixtures
