#pragma once
// A tray icon on the StatusNotifier protocol (libayatana-appindicator): the menu is exported
// over D-Bus, the tooltip is the indicator's title (hosts show it), and each icon is a PNG in
// the program's private runtime folder under a fresh name, so hosts never show a cached one.
// Where a watcher runs with no host to show its items, the icon goes to the XEmbed tray instead
// (with no watcher at all, the indicator itself does that), and back when a host comes.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "framework/gtk/status_notifier_hosts.h"
#include "framework/tray.h"
#include "support/expected.h"

using AppIndicator = struct _AppIndicator;
using GtkWidget = struct _GtkWidget;
using GtkStatusIcon = struct _GtkStatusIcon;

namespace velloran::framework::gtk {

class GtkApp;

class GtkTray final : public Tray {
 public:
  // On the main thread.
  static Expected<std::shared_ptr<GtkTray>, std::string> create(GtkApp& app, TrayOptions options,
                                                                     std::filesystem::path icon_folder);
  ~GtkTray() override;
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  const std::string& id() const override { return id_; }
  Expected<void, std::string> set_icon(const Image& icon) override;
  Expected<void, std::string> set_tooltip(const std::string& tooltip) override;

  // When the program ends; the indicator is not told.
  void remove_icon_file();

  // For the menu items' signal.
  void item_chosen(const std::string& item_id) const;

 private:
  GtkTray(GtkApp& app, std::string id, TrayMenuHandler handler, std::filesystem::path icon_folder);
  Expected<void, std::string> show_icon(const Image& icon);
  void hosts_changed(StatusNotifierHosts hosts);
  void show_xembed_icon();
  void hide_xembed_icon();
  void update_xembed_icon();

  GtkApp& app_;
  const std::string id_;
  const TrayMenuHandler handler_;
  const std::filesystem::path icon_folder_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::uint64_t icon_serial_ = 0;
  std::filesystem::path icon_file_;
  std::string tooltip_;
  GtkStatusIcon* xembed_icon_ = nullptr;
  std::unique_ptr<StatusNotifierHostWatch> hosts_;
};

}  // namespace velloran::framework::gtk
