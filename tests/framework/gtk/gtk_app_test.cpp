#include "compressed_asset.h"
#include "framework/gtk/gtk_app.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "gtk_test_display.h"
#include "run_limit.h"
#include "support/expected.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8">
<script src="/test.js"></script>
<script src="https://foreign.invalid/x.js"></script>
<script>window.inlineRan = true;</script>
<style nonce="__VELLORAN_STYLE_NONCE__">#a { color: rgb(1, 2, 3); }</style>
<style>#b { color: rgb(4, 5, 6); }</style>
</head><body><div id="a">a</div><div id="b">b</div></body></html>
)";

// Everything the page saw goes back through one command.
constexpr std::string_view kScript = R"(
const bridge = window.__VELLORAN__;
const seen = { violations: [] };
document.addEventListener('securitypolicyviolation', (e) => seen.violations.push(e.blockedURI));
window.addEventListener('load', async () => {
  seen.label = bridge.label;
  seen.echo = await bridge.invoke('echo', { x: 1 });
  for (const [key, cmd] of [['error', 'fail'], ['refused', 'plugin:shell|open'], ['missing', 'missing']]) {
    try { await bridge.invoke(cmd, {}); } catch (e) { seen[key] = e; }
  }
  seen.inlineRan = window.inlineRan === true;
  seen.a = getComputedStyle(document.getElementById('a')).color;
  seen.b = getComputedStyle(document.getElementById('b')).color;
  let delivered;
  const arrived = new Promise((resolve) => { delivered = resolve; });
  await bridge.listen('from-worker', (e) => delivered(e));
  await bridge.invoke('start_worker', {});
  const event = await arrived;
  seen.event = { event: event.event, payload: event.payload };
  await bridge.invoke('report', seen);
});
)";

void ensure_display() { ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus"; }

struct TestPages {
  std::array<std::vector<std::uint8_t>, 2> streams{fixtures::compressed_asset(kPage),
                                                   fixtures::compressed_asset(kScript)};
  std::array<AssetEntry, 2> entries{AssetEntry{"/index.html", "text/html", streams[0]},
                                    AssetEntry{"/test.js", "text/javascript", streams[1]}};
  // Any hash in script-src turns 'unsafe-inline' off, as the real pages' hashes do.
  std::array<std::string_view, 1> hashes{"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
};

AppContext test_context() {
  auto pages = std::make_shared<TestPages>();
  AppContext context;
  context.config.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'";
  context.config.windows = {WindowOptions{.label = "settings", .url = "/?tab=history", .title = "Test"}};
  context.assets = AssetTable(pages->entries, pages->hashes, {}, pages);
  context.grants.allow({"plugin:event|listen", "plugin:event|unlisten"}, {"settings"});
  return context;
}

TEST(GtkAppTest, APageCallsCommandsAndHearsEventsUnderItsPolicy) {
  ensure_display();
  Json report;
  std::thread worker;
  std::weak_ptr<GtkApp> weak;
  auto built = GtkApp::Builder()
                   .command("echo", [](const Json& args, const std::shared_ptr<Window>& window) -> Answer {
                     return Json{{"args", args}, {"window", window->label()}};
                   })
                   .command("fail", [](const Json&, const std::shared_ptr<Window>&) -> Answer {
                     return std::unexpected(std::string("Failed to list microphones: no device"));
                   })
                   .command("start_worker", [&](const Json&, const std::shared_ptr<Window>&) -> Answer {
                     // A window title from the desktop need not be UTF-8.
                     worker = std::thread([&] {
                       (void)weak.lock()->emit("from-worker", Json{{"n", 42}, {"title", "Caf\xE9 menu"}});
                     });
                     return nullptr;
                   })
                   .command("report", [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                     report = args;
                     weak.lock()->request_exit(0);
                     return nullptr;
                   })
                   .setup([](const AppHandle& app) -> Expected<void, std::string> {
                     // The page reports within this limit or the run ends with 2.
                     fixtures::end_run_after(*app, 90, 2);
                     return {};
                   })
                   .build(test_context());
  ASSERT_TRUE(built) << built.error();
  weak = *built;
  int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (worker.joinable()) worker.join();
  ASSERT_EQ(code, 0) << "the page did not report in time";

  EXPECT_EQ(report["label"], "settings");
  EXPECT_EQ(report["echo"], (Json{{"args", {{"x", 1}}}, {"window", "settings"}}));
  EXPECT_EQ(report["error"], "Failed to list microphones: no device");
  EXPECT_EQ(report["refused"], "Command plugin:shell|open not allowed on window settings");
  EXPECT_EQ(report["missing"], "Command missing not found");
  EXPECT_EQ(report["inlineRan"], false);
  EXPECT_EQ(report["a"], "rgb(1, 2, 3)");
  EXPECT_NE(report["b"], "rgb(4, 5, 6)");
  EXPECT_EQ(report["event"], (Json{{"event", "from-worker"}, {"payload", {{"n", 42}, {"title", "Caf\uFFFD menu"}}}}));
  bool foreign_blocked = false;
  for (const auto& uri : report["violations"]) foreign_blocked |= uri.get<std::string>().starts_with("https://foreign");
  EXPECT_TRUE(foreign_blocked) << report.dump();
}

}  // namespace
}  // namespace velloran::framework::gtk
