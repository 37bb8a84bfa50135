#pragma once
// A tray that records its icon and tooltip and lets the test choose a menu item. Setting the
// icon or the tooltip fails on request ("set_icon", "set_tooltip").

#include <mutex>

#include "framework/fake/scripted_failures.h"
#include "framework/tray.h"
#include "support/expected.h"

namespace velloran::framework {

class FakeTray final : public Tray {
 public:
  explicit FakeTray(TrayOptions options);

  const std::string& id() const override { return id_; }
  Expected<void, std::string> set_icon(const Image& icon) override;
  Expected<void, std::string> set_tooltip(const std::string& tooltip) override;

  Image icon() const;
  std::string tooltip() const;
  const std::vector<TrayMenuEntry>& menu() const { return menu_; }
  // How often set_icon succeeded since creation.
  int icon_changes() const;
  // Runs the menu handler with the identifier, as a choice in the menu would.
  void click(const std::string& item_id) const;

  void fail(std::string_view operation, std::string message) { failures_.fail(operation, std::move(message)); }
  void clear_failure(std::string_view operation) { failures_.clear(operation); }

 private:
  const std::string id_;
  const std::vector<TrayMenuEntry> menu_;
  const TrayMenuHandler handler_;
  ScriptedFailures failures_;
  mutable std::mutex mutex_;
  Image icon_;
  std::string tooltip_;
  int icon_changes_ = 0;
};

}  // namespace velloran::framework
