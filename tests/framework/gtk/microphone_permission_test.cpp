// The web view's answer to a page asking for the microphone, on a real display with a real
// PulseAudio microphone: granted to the window built for capture, refused to any other.

#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>

#include "compressed_asset.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "pulse_daemon.h"
#include "run_until_ended.h"

namespace velloran::framework::gtk {
namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/capture.js"></script></head><body></body></html>
)";

constexpr std::string_view kScript = R"(
const bridge = window.__VELLORAN__;
async function outcome(constraints) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    stream.getTracks().forEach((track) => track.stop());
    return 'granted';
  } catch (error) {
    return error.name;
  }
}
window.addEventListener('load', async () => bridge.invoke('report', { audio: await outcome({ audio: true }) }));
)";

struct CapturePages {
  std::array<std::vector<std::uint8_t>, 2> streams{fixtures::compressed_asset(kPage),
                                                   fixtures::compressed_asset(kScript)};
  std::array<AssetEntry, 2> entries{AssetEntry{"/index.html", "text/html", streams[0]},
                                    AssetEntry{"/capture.js", "text/javascript", streams[1]}};
};

// The web process reads the server from the environment it starts with.
class ScopedPulseServer {
 public:
  explicit ScopedPulseServer(const std::string& server) {
    if (const char* old = std::getenv("PULSE_SERVER")) old_ = old;
    setenv("PULSE_SERVER", server.c_str(), 1);
  }
  ~ScopedPulseServer() {
    if (old_) {
      setenv("PULSE_SERVER", old_->c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(GtkMicrophonePermissionTest, OnlyTheCaptureWindowsOwnPageGetsTheMicrophone) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  auto pulse = fixtures::PulseDaemon::start();
  ASSERT_TRUE(pulse) << pulse.error();
  ScopedPulseServer server((*pulse)->server());

  auto pages = std::make_shared<CapturePages>();
  AppContext context;
  context.config.content_security_policy = "default-src 'self'";
  context.config.windows = {WindowOptions{.label = "settings", .microphone_capture = true},
                            WindowOptions{.label = "overlay"}};
  context.assets = AssetTable(pages->entries, {}, {}, pages);

  std::map<std::string, Json> reports;
  std::weak_ptr<GtkApp> weak;
  const auto ran =
      run_until_ended(GtkApp::Builder().command("report",
                                                [&](const Json& args, const std::shared_ptr<Window>& window) -> Answer {
                                                  reports[window->label()] = args;
                                                  if (reports.size() == 2) weak.lock()->request_exit(0);
                                                  return nullptr;
                                                }),
                      std::move(context), weak);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(*ran, 0) << "the pages did not report in time";

  EXPECT_EQ(reports["settings"], (Json{{"audio", "granted"}}));
  EXPECT_EQ(reports["overlay"], (Json{{"audio", "NotAllowedError"}}));
}

}  // namespace
}  // namespace velloran::framework::gtk
