// The cost of the page bridge in a real window on its own Xvfb: the mean of 2000 no-op command
// round trips (page to native and back) and of 2000 "mic-level" events emitted from a worker
// thread, as the audio levels are, until the page's listener has had the last one.
//   framework_bench [--count N]
#include <glib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "brotli_stream.h"
#include "framework/gtk/gtk_app.h"
#include "run_limit.h"
#include "session_bus.h"
#include "support/expected.h"
#include "xvfb_server.h"

using namespace velloran;
using namespace velloran::framework;

namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script type="module" src="/bench.js"></script></head><body></body></html>
)";

// Times on the page's clock; a short warm-up first.
constexpr std::string_view kScript = R"(
const bridge = window.__VELLORAN__;
window.addEventListener('load', async () => {
  const { count } = await bridge.invoke('count', {});
  for (let i = 0; i < 100; ++i) await bridge.invoke('noop', {});
  let start = performance.now();
  for (let i = 0; i < count; ++i) await bridge.invoke('noop', {});
  const roundTrip = (performance.now() - start) / count;
  let received = 0;
  let allReceived;
  const done = new Promise((resolve) => { allReceived = resolve; });
  await bridge.listen('mic-level', () => { if (++received === count) allReceived(); });
  start = performance.now();
  await bridge.invoke('emit_levels', {});
  await done;
  const delivery = (performance.now() - start) / count;
  await bridge.invoke('report', { roundTrip, delivery });
});
)";

struct Pages {
  std::array<std::string, 2> streams;
  std::array<AssetEntry, 2> entries;
};

std::shared_ptr<Pages> bench_pages() {
  auto pages = std::make_shared<Pages>();
  const std::array<std::string_view, 2> texts = {kPage, kScript};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto compressed = asset_table_gen::brotli_compress(texts[i]);
    if (!compressed) {
      std::fprintf(stderr, "framework_bench: %s\n", compressed.error().c_str());
      std::exit(1);
    }
    pages->streams[i] = std::move(*compressed);
  }
  auto bytes = [&](std::size_t i) {
    return std::span(reinterpret_cast<const std::uint8_t*>(pages->streams[i].data()), pages->streams[i].size());
  };
  pages->entries = {AssetEntry{"/index.html", "text/html", bytes(0)},
                    AssetEntry{"/bench.js", "text/javascript", bytes(1)}};
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string_view(argv[i]) == "--count") count = std::atoi(argv[i + 1]);
  }
  if (count <= 0) {
    std::fprintf(stderr, "usage: framework_bench [--count N]\n");
    return 2;
  }
  auto bus = fixtures::SessionBus::start();
  auto xvfb = fixtures::XvfbServer::start();
  if (!bus || !xvfb) {
    std::fprintf(stderr, "framework_bench: %s\n", (!bus ? bus.error() : xvfb.error()).c_str());
    return 1;
  }
  for (const auto& [key, value] : bus->environment()) setenv(key.c_str(), value.c_str(), 1);
  setenv("DISPLAY", xvfb->display_name().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");

  auto pages = bench_pages();
  AppContext context;
  context.config.content_security_policy = "default-src 'self'";
  context.config.windows = {WindowOptions{.label = "settings", .url = "/", .title = "Benchmark"}};
  context.assets = AssetTable(pages->entries, {}, {}, pages);
  context.grants.allow({"plugin:event|listen", "plugin:event|unlisten"}, {"settings"});

  Json report;
  std::thread emitter;
  std::weak_ptr<gtk::GtkApp> weak;
  auto no_answer = [](const Json&, const std::shared_ptr<Window>&) -> Answer { return nullptr; };
  auto built = gtk::GtkApp::Builder()
                   .command("count", [&](const Json&, const std::shared_ptr<Window>&) -> Answer {
                     return Json{{"count", count}};
                   })
                   .command("noop", no_answer)
                   .command("emit_levels", [&](const Json&, const std::shared_ptr<Window>&) -> Answer {
                     emitter = std::thread([&, app = weak.lock()] {
                       for (int i = 0; i < count; ++i) (void)app->emit("mic-level", Json(double(i % 100) / 100.0));
                     });
                     return nullptr;
                   })
                   .command("report", [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                     report = args;
                     weak.lock()->request_exit(0);
                     return nullptr;
                   })
                   .setup([](const AppHandle& app) -> Expected<void, std::string> {
                     fixtures::end_run_after(*app, 300, 2);
                     return {};
                   })
                   .build(std::move(context));
  if (!built) {
    std::fprintf(stderr, "framework_bench: %s\n", built.error().c_str());
    return 1;
  }
  weak = *built;
  const int code = (*built)->run_loop([](App&, RunEvent&) {});
  if (emitter.joinable()) emitter.join();
  if (code != 0 || !report.contains("roundTrip")) {
    std::fprintf(stderr, "framework_bench: the page did not report in time\n");
    return 1;
  }
  const double round_trip = report["roundTrip"].get<double>();
  const double delivery = report["delivery"].get<double>();
  std::printf("no-op round trip   mean %.3f ms over %d (target under 1 ms)\n", round_trip, count);
  std::printf("mic-level delivery mean %.3f ms over %d (target under 0.3 ms)\n", delivery, count);
  return 0;
}
