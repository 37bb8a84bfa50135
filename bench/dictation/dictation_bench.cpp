// Dictations of a few seconds through the coordinator, the real audio service on the simulated
// sound system and the real recognition library on the generated tiny model. For each, the
// overhead is the time from the hotkey release to the paste request, less the recognition's
// own run (the span from "Starting transcription" to its "Transcription completed" line).
//   dictation_bench [--runs N] [--seconds S] [--each]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/audio_service.h"
#include "core/coordinator.h"
#include "os/sim/sim_keyboard_hook.h"
#include "sim_audio_system.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kRate = 48000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Steady instants of the recognition's first and last lines, and of the paste request.
class Marks final : public log::Sink {
 public:
  void write(const log::Record& record) override {
    if (record.message.starts_with("Warmup: inference ")) mark(warmed_up_);
    else if (record.message.starts_with("Starting transcription: ")) mark(recognition_start_);
    else if (record.target == "core::audio_service" && record.message.starts_with("Transcription completed: "))
      mark(recognition_end_);
  }
  void mark_paste() { mark(paste_); }
  bool warmed_up() const {
    std::lock_guard lock(mutex_);
    return warmed_up_.has_value();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    recognition_start_ = recognition_end_ = paste_ = std::nullopt;
  }
  struct Snapshot {
    std::optional<Clock::time_point> recognition_start, recognition_end, paste;
  };
  Snapshot snapshot() const {
    std::lock_guard lock(mutex_);
    return {recognition_start_, recognition_end_, paste_};
  }

 private:
  void mark(std::optional<Clock::time_point>& slot) {
    std::lock_guard lock(mutex_);
    slot = Clock::now();
  }
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> warmed_up_, recognition_start_, recognition_end_, paste_;
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  double seconds = 5.0;
  bool each = false;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--each") each = true;
    else if (flag == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (flag == "--seconds" && i + 1 < argc) seconds = std::max(0.5, std::atof(argv[++i]));
  }

  fixtures::TempDir dir("dictation_bench");
  fixtures::SimAudioSystem audio(dir.path());
  auto microphone = audio.add_device("Bench Microphone", kRate);
  support::ManualClock ducker_clock;
  auto marks = std::make_shared<Marks>();
  log::set_max_level(log::Level::Debug);
  log::add_sink(marks);

  const auto data = dir.path();
  settings::AppSettings settings;
  core::CoordinatorEnvironment env;
  env.data_dir = [data]() -> AppResult<std::filesystem::path> { return data; };
  env.settings_store = core::SettingsStore{[](const settings::AppSettings&) -> AppResult<void> { return {}; },
                                           [](const settings::AppSettings&) -> AppResult<void> { return {}; }};
  env.desktop.keyboard = std::make_shared<os::sim::SimKeyboardHook>();
  env.persistence.data_dir = env.data_dir;
  env.model_locator = audio.model_locator(data);
  env.make_audio_service = [&]() {
    return core::AudioService::create(
        audio.parts(data, ducker_clock, [&]() -> AppResult<settings::AppSettings> { return settings; }));
  };
  env.text_inserter = [&](const services::InsertionRequest&) -> AppResult<bool> {
    marks->mark_paste();
    return false;
  };

  auto bus = std::make_shared<bus::EventBus>();
  auto created = core::ApplicationCoordinator::create(settings, bus, std::move(env));
  if (!created || !(*created)->initialize() || !(*created)->start_services()) {
    std::fprintf(stderr, "the coordinator could not be built\n");
    return 1;
  }
  auto& coordinator = **created;
  const auto speech = fixtures::tone(static_cast<std::size_t>(seconds * kRate), kRate);

  // The warm-up's own inference holds the model; a dictation meanwhile would wait for it.
  const auto warm_up_deadline = Clock::now() + std::chrono::seconds(60);
  while (!marks->warmed_up() && Clock::now() < warm_up_deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  std::vector<double> overheads, recognitions;
  for (int run = -1; run < runs; ++run) {  // run -1 is untimed
    marks->clear();
    if (!coordinator.handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start})) return 1;
    microphone->push_buffer(speech);
    microphone->wait_until_delivered();
    const auto released = Clock::now();
    if (!coordinator.handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Stop})) return 1;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!marks->snapshot().paste && Clock::now() < deadline) std::this_thread::yield();
    const auto m = marks->snapshot();
    if (!m.paste || !m.recognition_start || !m.recognition_end) {
      std::fprintf(stderr, "run %d: no paste request or no recognition seen\n", run);
      return 1;
    }
    if (run < 0) continue;
    const double recognition = ms(*m.recognition_end - *m.recognition_start);
    recognitions.push_back(recognition);
    overheads.push_back(ms(*m.paste - released) - recognition);
    if (each) std::printf("run %d: %.2f ms\n", run, overheads.back());
  }
  created->reset();
  // Recognition threads are detached; let the last one end before the library goes.
  while (audio.cpu.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  log::remove_sink(marks);

  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("dictations: %d of %.1f s\n", runs, seconds);
  std::printf("median recognition: %.1f ms\n", median(recognitions));
  std::printf("median overhead (release to paste request, less recognition): %.2f ms (target < 30 ms)\n",
              median(overheads));
  std::printf("max overhead: %.2f ms\n", *std::max_element(overheads.begin(), overheads.end()));
  return 0;
}
