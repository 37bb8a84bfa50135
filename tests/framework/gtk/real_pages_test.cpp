// The program's own context on a real display: the built shells as the windows get them, and
// the configured overlay window.

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <regex>

#include "app_context/generate_context.h"
#include "framework/gtk/gtk_app.h"
#include "framework/page_response.h"
#include "gtk_test_display.h"
#include "run_limit.h"
#include "support/expected.h"
#include "whole_file_bytes.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

namespace velloran::framework::gtk {
namespace {

constexpr const char* kPaths[] = {"/", "/?tab=history", "onboarding.html", "overlay.html", "tooltip.html"};
constexpr const char* kFiles[] = {"index.html", "index.html", "onboarding.html", "overlay.html", "tooltip.html"};

// Run in the probe window until its page has loaded; it reads every shell as served, and the
// tooltip shell as a document before any script of it ran.
constexpr std::string_view kProbe = R"(
if (!window.__probeStarted && document.readyState === 'complete' && window.__VELLORAN__) {
  window.__probeStarted = true;
  (async () => {
    const pages = {};
    for (const path of PATHS) pages[path] = await (await fetch(path.startsWith('/') ? path : '/' + path)).text();
    const tooltip = new DOMParser().parseFromString(pages['tooltip.html'], 'text/html');
    await window.__VELLORAN__.invoke('report', {
      pages,
      shapeClass: tooltip.getElementById('shape').className,
      errorText: tooltip.getElementById('error-status-text').textContent,
    });
  })();
}
)";

std::string probe_script() {
  std::string paths = "[";
  for (const auto* path : kPaths) paths += std::string(paths.size() > 1 ? "," : "") + "'" + path + "'";
  std::string script(kProbe);
  script.replace(script.find("PATHS"), 5, paths + "]");
  return script;
}

struct Seen {
  Json report;
  std::optional<fixtures::X11WindowFacts> overlay_at_start;
  bool overlay_visible_at_start = true;
  std::optional<fixtures::X11WindowFacts> overlay_shown;
  unsigned long focus_after_show = 0;
};

struct Poll {
  App* app;
  Seen* seen;
  std::optional<unsigned long>* xid;
  fixtures::X11TestClient* x11;
};

gboolean poll_once(gpointer data) {
  auto& [app, seen, xid, x11] = *static_cast<Poll*>(data);
  if (auto settings = app->get_window("settings")) (void)settings->eval(probe_script());
  if (seen->report.is_null()) return G_SOURCE_CONTINUE;
  if (!*xid) *xid = x11->find_window(static_cast<std::uint32_t>(getpid()), "Overlay");
  auto facts = *xid ? fixtures::x11_window_facts(x11->display(), **xid) : std::nullopt;
  if (!facts || !facts->viewable) return G_SOURCE_CONTINUE;
  seen->overlay_shown = facts;
  seen->focus_after_show = fixtures::x11_input_focus(x11->display());
  app->request_exit(0);
  return G_SOURCE_REMOVE;
}

TEST(RealPagesTest, ServesTheBuiltShellsAndShowsTheOverlayWithoutTakingTheFocus) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  fixtures::X11TestClient x11(display);
  const auto focused = x11.create_window({.net_wm_name = "The application being dictated into"});
  x11.focus(focused);

  auto context = app_context::generate_context();
  // A settings window carries the probe; the overlay is the context's own.
  context.config.windows.push_back(WindowOptions{.label = "settings", .url = "/?tab=history", .title = "Probe"});
  Seen seen;
  std::weak_ptr<GtkApp> weak;
  std::optional<unsigned long> overlay_xid;
  guint poll_source = 0;
  guint limit_source = 0;
  auto built =
      GtkApp::Builder()
          .command("report",
                   [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                     seen.report = args;
                     auto overlay = weak.lock()->get_window("overlay");
                     if (!overlay) {
                       weak.lock()->request_exit(3);
                       return nullptr;
                     }
                     seen.overlay_visible_at_start = overlay->is_visible().value_or(true);
                     overlay_xid = x11.find_window(static_cast<std::uint32_t>(getpid()), "Overlay");
                     if (overlay_xid) seen.overlay_at_start = fixtures::x11_window_facts(x11.display(), *overlay_xid);
                     (void)overlay->show();
                     return nullptr;
                   })
          .setup([&](const AppHandle& app) -> Expected<void, std::string> {
            // Every 100 ms: the probe (it starts once), then the shown overlay as X sees it.
            poll_source = g_timeout_add_full(G_PRIORITY_DEFAULT, 100, poll_once, new Poll{app.get(), &seen, &overlay_xid, &x11},
                                             [](gpointer poll) { delete static_cast<Poll*>(poll); });
            limit_source = fixtures::end_run_after(*app, 90, 2);
            return {};
          })
          .build(std::move(context));
  ASSERT_TRUE(built) << built.error();
  weak = *built;
  const int code = (*built)->run_loop([](App&, RunEvent&) {});
  // Neither may fire into a later test of this process.
  if (code != 0) g_source_remove(poll_source);
  if (code != 2) g_source_remove(limit_source);
  ASSERT_NE(code, 3) << "no overlay window was created";
  ASSERT_EQ(code, 0) << "the probe did not report, or the overlay never showed, in time";

  const std::regex nonce(R"re( nonce="([^"]*)")re");
  for (std::size_t i = 0; i < std::size(kPaths); ++i) {
    SCOPED_TRACE(kPaths[i]);
    const auto served = seen.report["pages"][kPaths[i]].get<std::string>();
    for (std::sregex_iterator it(served.begin(), served.end(), nonce), end; it != end; ++it) {
      EXPECT_NE((*it)[1].str(), kStyleNoncePlaceholder);
    }
    const std::string placeholder = " nonce=\"" + std::string(kStyleNoncePlaceholder) + "\"";
    EXPECT_EQ(std::regex_replace(served, nonce, placeholder),
              fixtures::file_text(std::filesystem::path(VELLORAN_EMBEDDED_FRONTEND_DIR) / kFiles[i]));
  }
  EXPECT_EQ(seen.report["shapeClass"], "recording");
  EXPECT_EQ(seen.report["errorText"], "Model missing");

  EXPECT_FALSE(seen.overlay_visible_at_start);
  if (seen.overlay_at_start) {
    EXPECT_FALSE(seen.overlay_at_start->viewable);
  }
  ASSERT_TRUE(seen.overlay_shown);
  EXPECT_EQ(seen.overlay_shown->width, 80);
  EXPECT_EQ(seen.overlay_shown->height, 36);
  EXPECT_EQ(seen.overlay_shown->depth, 32);
  EXPECT_TRUE(seen.overlay_shown->undecorated);
  EXPECT_TRUE(seen.overlay_shown->above);
  EXPECT_TRUE(seen.overlay_shown->skip_taskbar);
  EXPECT_TRUE(seen.overlay_shown->skip_pager);
  EXPECT_EQ(seen.focus_after_show, focused);
}

}  // namespace
}  // namespace velloran::framework::gtk
