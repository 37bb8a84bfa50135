#include "framework/gtk/automation.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "framework/gtk/web_sandbox.h"

namespace velloran::framework::gtk {
namespace {

// A session's "new window": blank, shown so that it takes input, gone when the session closes it.
WebKitWebView* create_blank_window(WebKitAutomationSession*, gpointer data) {
  auto* context = static_cast<WebKitWebContext*>(data);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", TRUE, nullptr));
  draw_without_gl_when_sandboxed(view);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  webkit_web_view_load_uri(view, "about:blank");
  return view;
}

void automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer data) {
  const auto* version = static_cast<const SemanticVersion*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velloran");
  webkit_application_info_set_version(info, version->major, version->minor, version->patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(create_blank_window), context);
}

}  // namespace

bool automation_requested(const std::vector<std::string>& arguments) {
#ifdef VELLORAN_AUTOMATION
  return std::ranges::find(arguments, kAutomationFlag) != arguments.end();
#else
  (void)arguments;
  return false;
#endif
}

void enable_automation(WebKitWebContext* context, const SemanticVersion& version) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(automation_started),
                   const_cast<SemanticVersion*>(&version));
}

}  // namespace velloran::framework::gtk
