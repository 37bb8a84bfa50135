// Dictations of a few seconds through the coordinator, the real audio service on the simulated
// sound system and the real recognition library on the generated tiny model. For each, the
// overhead is the time from the hotkey release to the paste request, less the recognition's
// own inference, and the sample data copied is what the dictation's buffers cost beyond the one
// the stop produces, from the release until the dictation is stored.
//   dictation_bench [--runs N] [--seconds S] [--each]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bus/event_bus.h"
#include "bus/events.h"
#include "bus/registry.h"
#include "core/audio_service/audio_service.h"
#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/ui_callback.h"
#include "manual_clock.h"
#include "os/sim/sim_keyboard_hook.h"
#include "os/sim/sim_synthetic_input.h"
#include "sim_audio_system.h"
#include "support/log.h"
#include "temp_dir.h"
#include "test_coordinator_environment.h"
#include "audio_service_access.h"

using namespace velloran;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kRate = 48000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Allocations of exactly one recording's bytes while counting, outside the inference.
std::atomic<std::size_t> watched_size{0};
std::atomic<std::size_t> watched_allocations{0};
thread_local bool in_inference = false;

void note_allocation(std::size_t size) {
  if (size != 0 && size == watched_size.load(std::memory_order_relaxed) && !in_inference)
    watched_allocations.fetch_add(1, std::memory_order_relaxed);
}

// Steady instants of the inference, the paste request and the stored dictation.
class Marks {
 public:
  void mark_inference(Clock::time_point start, Clock::time_point end) {
    std::lock_guard lock(mutex_);
    inference_ = end - start;
  }
  void mark_paste() { mark(paste_); }
  void mark_stored() { mark(stored_); }
  void clear() {
    std::lock_guard lock(mutex_);
    inference_ = std::nullopt;
    paste_ = stored_ = std::nullopt;
  }
  struct Snapshot {
    std::optional<Clock::duration> inference;
    std::optional<Clock::time_point> paste, stored;
  };
  Snapshot snapshot() const {
    std::lock_guard lock(mutex_);
    return {inference_, paste_, stored_};
  }

 private:
  void mark(std::optional<Clock::time_point>& slot) {
    std::lock_guard lock(mutex_);
    slot = Clock::now();
  }
  mutable std::mutex mutex_;
  std::optional<Clock::duration> inference_;
  std::optional<Clock::time_point> paste_, stored_;
};

// The real library, with each inference timed and its allocations left out of the count.
class TimedState final : public core::whisper::InferenceState {
 public:
  TimedState(std::unique_ptr<core::whisper::InferenceState> inner, std::shared_ptr<Marks> marks)
      : inner_(std::move(inner)), marks_(std::move(marks)) {}
  int run(const core::whisper::DecodeParams& params, std::span<const float> samples) override {
    in_inference = true;
    const auto start = Clock::now();
    int code = inner_->run(params, samples);
    marks_->mark_inference(start, Clock::now());
    in_inference = false;
    return code;
  }
  int segment_count() const override { return inner_->segment_count(); }
  const char* segment_text(int index) const override { return inner_->segment_text(index); }

 private:
  std::unique_ptr<core::whisper::InferenceState> inner_;
  std::shared_ptr<Marks> marks_;
};

class TimedModel final : public core::whisper::LoadedModel {
 public:
  TimedModel(std::shared_ptr<core::whisper::LoadedModel> inner, std::shared_ptr<Marks> marks)
      : inner_(std::move(inner)), marks_(std::move(marks)) {}
  std::unique_ptr<core::whisper::InferenceState> create_state() override {
    auto state = inner_->create_state();
    if (!state) return nullptr;
    return std::make_unique<TimedState>(std::move(state), marks_);
  }
  std::optional<std::vector<std::int32_t>> tokenize(const std::string& text, int max_tokens) override {
    return inner_->tokenize(text, max_tokens);
  }

 private:
  std::shared_ptr<core::whisper::LoadedModel> inner_;
  std::shared_ptr<Marks> marks_;
};

class TimedLibrary final : public core::whisper::RecognitionLibrary {
 public:
  TimedLibrary(std::shared_ptr<core::whisper::RecognitionLibrary> inner, std::shared_ptr<Marks> marks)
      : inner_(std::move(inner)), marks_(std::move(marks)) {}
  std::shared_ptr<core::whisper::LoadedModel> load(const std::string& path,
                                                   const core::whisper::ContextParams& params) override {
    auto model = inner_->load(path, params);
    if (!model) return nullptr;
    return std::make_shared<TimedModel>(std::move(model), marks_);
  }
  std::vector<core::whisper::GpuDevice> gpu_devices() override { return inner_->gpu_devices(); }
  bool knows_language(const std::string& code) override { return inner_->knows_language(code); }

 private:
  std::shared_ptr<core::whisper::RecognitionLibrary> inner_;
  std::shared_ptr<Marks> marks_;
};

}  // namespace

// Every allocation goes through malloc and free here, so new and delete always match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  note_allocation(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
  fixtures::ManualClock ducker_clock;
  auto marks = std::make_shared<Marks>();
  // What a user runs with: the stage timings are info lines.
  log::set_max_level(log::Level::Info);
  core::set_ui_state_callback([marks](core::UiState state) {
    if (state == core::UiState::HistoryUpdated) marks->mark_stored();
  });

  const auto data = dir.path();
  settings::AppSettings settings;
  settings.paste_method = settings::PasteMethod::Direct;
  core::coordinator::CoordinatorEnvironment env = fixtures::test_coordinator_environment(data, support::SystemClock::instance());
  env.desktop.keyboard = std::make_shared<os::sim::SimKeyboardHook>();
  env.model_locator = audio.model_locator(data);
  env.make_audio_service = [&]() {
    auto parts = audio.parts(data, ducker_clock);
    parts.recognition.library = std::make_shared<TimedLibrary>(parts.recognition.library, marks);
    return core::audio_service::AudioService::create(std::move(parts));
  };
  // The text is typed into the focused control; its arrival is the paste mark.
  auto typing = std::make_shared<os::sim::SimSyntheticInput>(std::make_shared<os::sim::SimKeyboardHook>());
  typing->on_characters([marks](os::WindowId, std::u16string_view) { marks->mark_paste(); });
  env.desktop.synthetic_input = typing;

  auto bus = std::make_shared<bus::EventBus>();
  auto created = core::coordinator::ApplicationCoordinator::create(settings, bus, std::move(env));
  if (!created || !(*created)->initialize() || !(*created)->start_services()) {
    std::fprintf(stderr, "the coordinator could not be built\n");
    return 1;
  }
  auto& coordinator = **created;
  const auto speech = fixtures::tone(static_cast<std::size_t>(seconds * kRate), kRate);
  const std::size_t recording_bytes = static_cast<std::size_t>(seconds * 16000) * sizeof(float);

  // The warm-up's own inference holds the model; a dictation meanwhile would wait for it.
  {
    auto registry = coordinator.registry()->lock();
    auto* service = registry ? (*registry)->get<core::audio_service::AudioService>() : nullptr;
    if (!service || !fixtures::AudioServiceAccess::wait_for_warmup(*service, std::chrono::seconds(60))) {
      std::fprintf(stderr, "the warm-up did not end\n");
      return 1;
    }
  }

  std::vector<double> overheads, recognitions, copied;
  for (int run = -1; run < runs; ++run) {  // run -1 is untimed
    marks->clear();
    if (!coordinator.handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start})) return 1;
    microphone->push_buffer(speech);
    microphone->wait_until_delivered();
    watched_allocations = 0;
    watched_size = recording_bytes;
    const auto released = Clock::now();
    if (!coordinator.handle_event(bus::event::HotkeyPressed{bus::HotkeyAction::Stop})) return 1;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while ((!marks->snapshot().paste || !marks->snapshot().stored) && Clock::now() < deadline)
      std::this_thread::yield();
    watched_size = 0;
    const auto m = marks->snapshot();
    if (!m.paste || !m.stored || !m.inference) {
      std::fprintf(stderr, "run %d: no paste request, no stored dictation or no inference seen\n", run);
      return 1;
    }
    if (run < 0) continue;
    const double recognition = ms(*m.inference);
    recognitions.push_back(recognition);
    overheads.push_back(ms(*m.paste - released) - recognition);
    // The stop's resampling produces the one buffer; every further one is a copy.
    const std::size_t buffers = watched_allocations.load();
    copied.push_back(static_cast<double>(buffers > 0 ? (buffers - 1) * recording_bytes : 0));
    if (each) std::printf("run %d: %.2f ms, %zu sample buffers\n", run, overheads.back(), buffers);
  }
  created->reset();
  // Recognition threads are detached; let the last one end before the library goes.
  while (audio.cpu.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("dictations: %d of %.1f s\n", runs, seconds);
  std::printf("median recognition: %.1f ms\n", median(recognitions));
  std::printf("median overhead (release to paste request, less recognition): %.2f ms (target < 30 ms)\n",
              median(overheads));
  std::printf("max overhead: %.2f ms\n", *std::max_element(overheads.begin(), overheads.end()));
  std::printf("sample data copied per dictation: %.0f bytes (one buffer: %zu bytes; target: one buffer's worth)\n",
              median(copied), recording_bytes);
  return 0;
}
