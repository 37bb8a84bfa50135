#pragma once
// A stand-in for a panel's XEmbed system tray (tint2, trayer, i3bar, lxpanel): it owns the
// screen's tray selection and announces itself, so tray icons ask it to dock them. Read on the
// thread that waits; ended (its selection given up) when its owner goes.

#include <chrono>
#include <optional>
#include <string>

struct _XDisplay;

namespace velloran::fixtures {

class XEmbedTrayHost {
 public:
  explicit XEmbedTrayHost(const std::string& display_name);
  ~XEmbedTrayHost();
  XEmbedTrayHost(const XEmbedTrayHost&) = delete;
  XEmbedTrayHost& operator=(const XEmbedTrayHost&) = delete;

  // The window of the next icon that asks to be docked; none within the limit.
  std::optional<unsigned long> wait_for_dock(std::chrono::milliseconds limit);
  // Whether the docked icon's window goes (its program took it away) within the limit.
  bool wait_for_undock(unsigned long icon, std::chrono::milliseconds limit);

 private:
  _XDisplay* display_;
  unsigned long owner_ = 0;
};

}  // namespace velloran::fixtures
