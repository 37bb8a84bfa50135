#include "framework/gtk/gtk_tray.h"

#include <libayatana-appindicator/app-indicator.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include "framework/gtk/gtk_app.h"
#include "framework/gtk/log_targets.h"
#include "support/log.h"

namespace velloran::framework::gtk {
namespace {

struct ItemBinding {
  const GtkTray* tray;
  std::string id;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  binding->tray->item_chosen(binding->id);
}

void free_binding(gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); }

// A click on the XEmbed icon opens the menu, as a click on the indicator does.
void pop_up_menu(GtkStatusIcon*, gpointer menu) { gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr); }
void pop_up_menu_for_button(GtkStatusIcon* icon, guint, guint, gpointer menu) { pop_up_menu(icon, menu); }

Expected<void, std::string> write_png(const Image& icon, const std::filesystem::path& path) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t(icon.width) * icon.height * 4)
    return std::unexpected(std::string("the icon image is empty or malformed"));
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                int(icon.height), int(icon.width * 4));
  g_bytes_unref(bytes);
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (saved) return {};
  std::string message = error ? error->message : "cannot write the icon file";
  if (error) g_error_free(error);
  return std::unexpected(message);
}

// "tray-<id>-<pid>-<serial>.png": the process that wrote it.
std::optional<pid_t> icon_writer(std::string_view name) {
  if (!name.starts_with("tray-") || !name.ends_with(".png")) return std::nullopt;
  name.remove_suffix(4);
  const auto serial_dash = name.rfind('-');
  if (serial_dash == std::string_view::npos) return std::nullopt;
  const auto pid_dash = name.rfind('-', serial_dash - 1);
  if (pid_dash == std::string_view::npos || pid_dash < 4) return std::nullopt;
  const std::string_view digits = name.substr(pid_dash + 1, serial_dash - pid_dash - 1);
  pid_t pid = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Icons of copies that ended without removing theirs (killed, or the display gone). A portable
// copy beside this one shares the folder: the icons of live processes stay.
void remove_leftover_icons(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto writer = icon_writer(it->path().filename().native());
    if (!writer || *writer == ::getpid()) continue;
    if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), ignored)))
      std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

GtkTray::GtkTray(GtkApp& app, std::string id, TrayMenuHandler handler, std::filesystem::path icon_folder)
    : app_(app), id_(std::move(id)), handler_(std::move(handler)), icon_folder_(std::move(icon_folder)) {}

Expected<std::shared_ptr<GtkTray>, std::string> GtkTray::create(GtkApp& app, TrayOptions options,
                                                                     std::filesystem::path icon_folder) {
  remove_leftover_icons(icon_folder);
  std::shared_ptr<GtkTray> tray(new GtkTray(app, options.id, std::move(options.on_menu_event), std::move(icon_folder)));
  tray->menu_ = gtk_menu_new();
  g_object_ref_sink(tray->menu_);
  for (const auto& entry : options.menu) {
    GtkWidget* widget = nullptr;
    if (const auto* item = std::get_if<TrayMenuItem>(&entry)) {
      widget = gtk_menu_item_new_with_label(item->text.c_str());
      g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activated), new ItemBinding{tray.get(), item->id},
                            free_binding, GConnectFlags(0));
    } else {
      widget = gtk_separator_menu_item_new();
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
    gtk_widget_show(widget);
  }
  const std::string indicator_id = app.package_info().name.empty() ? options.id : app.package_info().name + "-" + options.id;
  tray->indicator_ = app_indicator_new(indicator_id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_icon_theme_path(tray->indicator_, tray->icon_folder_.c_str());
  tray->tooltip_ = options.tooltip;
  if (auto shown = tray->show_icon(options.icon); !shown) return forward_error(shown);
  app_indicator_set_title(tray->indicator_, options.tooltip.c_str());
  app_indicator_set_menu(tray->indicator_, GTK_MENU(tray->menu_));
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // Destroyed first by the tray, so its calls never reach a tray being taken down.
  tray->hosts_ = std::make_unique<StatusNotifierHostWatch>(
      [raw = tray.get()](StatusNotifierHosts hosts) { raw->hosts_changed(hosts); });
  return tray;
}

GtkTray::~GtkTray() {
  hosts_.reset();
  hide_xembed_icon();
  if (indicator_) g_object_unref(indicator_);
  if (menu_) g_object_unref(menu_);
  remove_icon_file();
}

void GtkTray::remove_icon_file() {
  std::error_code ignored;
  if (!icon_file_.empty()) std::filesystem::remove(icon_file_, ignored);
  icon_file_.clear();
}

Expected<void, std::string> GtkTray::show_icon(const Image& icon) {
  const std::string stem = "tray-" + id_ + "-" + std::to_string(::getpid()) + "-" + std::to_string(++icon_serial_);
  const auto file = icon_folder_ / (stem + ".png");
  if (auto written = write_png(icon, file); !written) return written;
  // Panels show the description beside the title: it says what the title says.
  app_indicator_set_icon_full(indicator_, stem.c_str(), tooltip_.c_str());
  remove_icon_file();
  icon_file_ = file;
  update_xembed_icon();
  return {};
}

void GtkTray::hosts_changed(StatusNotifierHosts hosts) {
  if (hosts == StatusNotifierHosts::WatcherAlone) {
    if (!xembed_icon_) log::info(kGtkLogTarget, "No host shows the StatusNotifier items: the icon goes to the XEmbed tray");
    show_xembed_icon();
  } else {
    if (xembed_icon_) log::info(kGtkLogTarget, "A StatusNotifier host shows the icon now: leaving the XEmbed tray");
    hide_xembed_icon();
  }
}

// GtkStatusIcon is GTK 3's only client of the XEmbed tray; deprecated, not removed.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void GtkTray::show_xembed_icon() {
  if (xembed_icon_) return;
  xembed_icon_ = gtk_status_icon_new();
  g_signal_connect(xembed_icon_, "activate", G_CALLBACK(pop_up_menu), menu_);
  g_signal_connect(xembed_icon_, "popup-menu", G_CALLBACK(pop_up_menu_for_button), menu_);
  update_xembed_icon();
}

void GtkTray::hide_xembed_icon() {
  if (!xembed_icon_) return;
  gtk_status_icon_set_visible(xembed_icon_, FALSE);
  g_object_unref(xembed_icon_);
  xembed_icon_ = nullptr;
}

void GtkTray::update_xembed_icon() {
  if (!xembed_icon_) return;
  if (!icon_file_.empty()) gtk_status_icon_set_from_file(xembed_icon_, icon_file_.c_str());
  gtk_status_icon_set_tooltip_text(xembed_icon_, tooltip_.c_str());
  gtk_status_icon_set_title(xembed_icon_, tooltip_.c_str());
  gtk_status_icon_set_visible(xembed_icon_, TRUE);
}
G_GNUC_END_IGNORE_DEPRECATIONS

Expected<void, std::string> GtkTray::set_icon(const Image& icon) {
  return app_.on_main([&] { return show_icon(icon); });
}

Expected<void, std::string> GtkTray::set_tooltip(const std::string& tooltip) {
  return app_.on_main([&]() -> Expected<void, std::string> {
    tooltip_ = tooltip;
    app_indicator_set_title(indicator_, tooltip.c_str());
    const std::string icon = app_indicator_get_icon(indicator_) ? app_indicator_get_icon(indicator_) : "";
    app_indicator_set_icon_full(indicator_, icon.c_str(), tooltip.c_str());
    update_xembed_icon();
    return {};
  });
}

void GtkTray::item_chosen(const std::string& item_id) const {
  if (handler_) handler_(item_id);
}

}  // namespace velloran::framework::gtk
