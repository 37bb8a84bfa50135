#pragma once
// An icon in the notification area with its menu, by identifier. Its operations may be asked
// for from any thread; the menu handler runs on the main thread.

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "framework/image.h"
#include "support/expected.h"

namespace velloran::framework {

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool operator==(const TrayMenuItem&) const = default;
};

struct TrayMenuSeparator {
  bool operator==(const TrayMenuSeparator&) const = default;
};

using TrayMenuEntry = std::variant<TrayMenuItem, TrayMenuSeparator>;

// Given the identifier of the chosen item.
using TrayMenuHandler = std::function<void(const std::string& item_id)>;

struct TrayOptions {
  std::string id;
  Image icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  TrayMenuHandler on_menu_event;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual const std::string& id() const = 0;
  virtual Expected<void, std::string> set_icon(const Image& icon) = 0;
  virtual Expected<void, std::string> set_tooltip(const std::string& tooltip) = 0;
};

}  // namespace velloran::framework
