// What one timer tick of the visualizer costs while recording: the bars drawn with cairo and the
// frame presented to its mapped window (target: 99th percentile under 4 ms of the 16 ms).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "core/audio_service/capture_session.h"
#include "os/linux/x11/x11_layered_window.h"
#include "platform/windows/visualizer.h"
#include "support/expected.h"
#include "xvfb_server.h"

namespace {

using namespace velloran;
using Millis = std::chrono::duration<double, std::milli>;
constexpr std::size_t kFrames = 2000;
constexpr double kTargetMs = 4.0;

}  // namespace

int main() {
  auto server = fixtures::XvfbServer::start();
  if (!server) {
    std::fprintf(stderr, "no display: %s\n", server.error().c_str());
    return 1;
  }
  // Only the shared values: the bench drives the window itself.
  platform::windows::set_visualizer_state(platform::windows::VisualizerState::Recording);
  core::audio_service::current_mic_level_milli = 600;

  os::linux_os::X11LayeredWindowHost host(server->display_name());
  std::vector<double> samples;
  samples.reserve(kFrames);
  std::promise<void> measured;
  Expected<void, std::string> ran;
  std::thread window_thread([&] {
    ran = host.run(
        {"VelloranVisualizerV2", 80, 40, std::chrono::milliseconds(1)},
        [](std::shared_ptr<os::LayeredWindow> window) {
          window->move_topmost(100, 100);
          window->show_no_activate();
        },
        [&](os::LayeredWindow& window) {
          if (samples.size() == kFrames) return;
          const auto start = std::chrono::steady_clock::now();
          platform::windows::draw_visualizer_frame(window);
          samples.push_back(Millis(std::chrono::steady_clock::now() - start).count());
          if (samples.size() == kFrames) measured.set_value();
        });
    if (!ran) measured.set_value();
  });
  measured.get_future().wait();
  host.stop();
  window_thread.join();
  if (!ran) {
    std::fprintf(stderr, "no window: %s\n", ran.error().c_str());
    return 1;
  }
  std::sort(samples.begin(), samples.end());
  const double median = samples[samples.size() / 2];
  const double p99 = samples[samples.size() * 99 / 100];
  std::printf("visualizer frame (draw and present)  median %7.3f ms  p99 %7.3f ms  target %4.1f ms  p99/target %.2f\n",
              median, p99, kTargetMs, p99 / kTargetMs);
  return 0;
}
