#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "compressed_asset.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "run_until_ended.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/frames.js"></script></head><body></body></html>
)";

constexpr std::string_view kFrame = R"(<!doctype html><html><body>frame</body></html>)";

// Frames of the page's own origin post to the message handler that WebKit gives every frame.
constexpr std::string_view kScript = R"(
async function frameCall(key, setup) {
  const frame = document.createElement('iframe');
  const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
  setup(frame);
  document.body.appendChild(frame);
  // The program refuses the about:srcdoc navigation, so such a frame keeps its first document.
  if (frame.src) await loaded;
  const handlers = frame.contentWindow.webkit && frame.contentWindow.webkit.messageHandlers;
  const handler = handlers && handlers.velloran;
  if (!handler) return 'no handler';
  try {
    return await handler.postMessage(JSON.stringify({ cmd: 'echo', args: { from: key } }));
  } catch (e) {
    return 'rejected: ' + e;
  }
}
window.addEventListener('load', async () => {
  const bridge = window.__VELLORAN__;
  const seen = {};
  seen.top = await bridge.invoke('echo', { from: 'top' });
  seen.blank = await frameCall('blank', () => {});
  seen.srcdoc = await frameCall('srcdoc', (f) => { f.srcdoc = '<p>x</p>'; });
  seen.same_origin = await frameCall('same_origin', (f) => { f.src = '/frame.html'; });
  await bridge.invoke('report', seen);
});
)";

struct FramePages {
  std::array<std::vector<std::uint8_t>, 3> streams{fixtures::compressed_asset(kPage), fixtures::compressed_asset(kScript),
                                                   fixtures::compressed_asset(kFrame)};
  std::array<AssetEntry, 3> entries{AssetEntry{"/index.html", "text/html", streams[0]},
                                    AssetEntry{"/frames.js", "text/javascript", streams[1]},
                                    AssetEntry{"/frame.html", "text/html", streams[2]}};
  std::array<std::string_view, 1> hashes{"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
};

TEST(BridgeFramesTest, OnlyThePagesTopFrameGetsCommands) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  auto pages = std::make_shared<FramePages>();
  AppContext context;
  // No frame-src: the frames here load, as they would under a policy that allowed them.
  context.config.content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'";
  context.config.windows = {WindowOptions{.label = "settings", .url = "/", .title = "Frames"}};
  context.assets = AssetTable(pages->entries, pages->hashes, {}, pages);

  std::vector<Json> echoed;
  Json report;
  std::weak_ptr<GtkApp> weak;
  const auto ran = run_until_ended(GtkApp::Builder()
                                       .command("echo",
                                                [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                                                  echoed.push_back(args);
                                                  return Json("echoed");
                                                })
                                       .command("report",
                                                [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                                                  report = args;
                                                  weak.lock()->request_exit(0);
                                                  return nullptr;
                                                }),
                                   std::move(context), weak);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(*ran, 0) << "the page did not report in time";

  EXPECT_EQ(report["top"], "echoed");
  EXPECT_EQ(echoed, (std::vector<Json>{Json{{"from", "top"}}})) << report.dump();
  for (const char* frame : {"blank", "srcdoc", "same_origin"}) {
    ASSERT_TRUE(report[frame].is_string()) << report.dump();
    const auto answer = report[frame].get<std::string>();
    EXPECT_NE(answer, "no handler") << "the frame has no handler to call, so nothing is tested";
    EXPECT_EQ(answer.find("echoed"), std::string::npos) << frame << ": " << answer;
  }
}

}  // namespace
}  // namespace velloran::framework::gtk
