#include "framework/fake/fake_tray.h"

namespace velloran::framework {

FakeTray::FakeTray(TrayOptions options)
    : id_(std::move(options.id)),
      menu_(std::move(options.menu)),
      handler_(std::move(options.on_menu_event)),
      icon_(std::move(options.icon)),
      tooltip_(std::move(options.tooltip)) {}

Expected<void, std::string> FakeTray::set_icon(const Image& icon) {
  if (auto failed = failures_.check("set_icon"); !failed) return failed;
  std::lock_guard lock(mutex_);
  icon_ = icon;
  ++icon_changes_;
  return {};
}

Expected<void, std::string> FakeTray::set_tooltip(const std::string& tooltip) {
  if (auto failed = failures_.check("set_tooltip"); !failed) return failed;
  std::lock_guard lock(mutex_);
  tooltip_ = tooltip;
  return {};
}

Image FakeTray::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

std::string FakeTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

int FakeTray::icon_changes() const {
  std::lock_guard lock(mutex_);
  return icon_changes_;
}

void FakeTray::click(const std::string& item_id) const {
  if (handler_) handler_(item_id);
}

}  // namespace velloran::framework
