// The final exit while the event-loop thread is in the middle of a stop: it waits for the
// coordinator lock, so the dictation's queued history row is written before the worker stops,
// and then ends the loop; a stop whose recognition never ends holds the exit up a bounded time.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bus/registry.h"
#include "coordinator/coordinator_event_loop.h"
#include "coordinator/coordinator_exit.h"
#include "core/audio_service/capture_session.h"
#include "core/coordinator/coordinator.h"
#include "core/ui_callback.h"
#include "core/whisper/library.h"
#include "eventually.h"
#include "guarded_access.h"
#include "loop_fixture.h"
#include "managers/history/history_manager.h"
#include "manual_clock.h"
#include "os/sim/sim_clipboard.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_keyboard_hook.h"
#include "os/sim/sim_synthetic_input.h"
#include "os/sim/sim_ui_automation.h"
#include "sim_audio_system.h"
#include "test_coordinator_environment.h"
#include "process_slots.h"
#include "audio_service_access.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using fixtures::eventually;

constexpr std::uint32_t kRate = 48000;
constexpr const char* kGatedText = "words held at the gate";

// A recognition library whose inferences, once the gate is armed, wait until the test opens it.
// The warm-up's run comes before arming and passes straight through.
class GatedLibrary final : public core::whisper::RecognitionLibrary,
                           public std::enable_shared_from_this<GatedLibrary> {
 public:
  std::shared_ptr<core::whisper::LoadedModel> load(const std::string&, const core::whisper::ContextParams&) override {
    return std::make_shared<Model>(shared_from_this());
  }
  std::vector<core::whisper::GpuDevice> gpu_devices() override { return {}; }
  bool knows_language(const std::string&) override { return true; }

  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  void wait_until_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  struct State final : core::whisper::InferenceState {
    explicit State(std::shared_ptr<GatedLibrary> library) : library(std::move(library)) {}
    int run(const core::whisper::DecodeParams&, std::span<const float>) override {
      std::unique_lock lock(library->mutex_);
      if (!library->armed_) return 0;
      library->entered_ = true;
      library->changed_.notify_all();
      library->changed_.wait(lock, [&] { return library->open_; });
      return 0;
    }
    int segment_count() const override { return 1; }
    const char* segment_text(int) const override { return kGatedText; }
    std::shared_ptr<GatedLibrary> library;
  };
  struct Model final : core::whisper::LoadedModel {
    explicit Model(std::shared_ptr<GatedLibrary> library) : library(std::move(library)) {}
    std::unique_ptr<core::whisper::InferenceState> create_state() override { return std::make_unique<State>(library); }
    std::optional<std::vector<std::int32_t>> tokenize(const std::string&, int) override {
      return std::vector<std::int32_t>{};
    }
    std::shared_ptr<GatedLibrary> library;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool entered_ = false;
  bool open_ = false;
};

class ExitDuringStop : public ::testing::Test {
 protected:
  ExitDuringStop() {
    fixtures::restart_capture_session();
    fixtures::empty_ui_callbacks();
    microphone_ = audio_.add_device("Desk Microphone", kRate);
  }
  ~ExitDuringStop() override {
    // The paste thread calls into this fixture; the coordinator, whose end joins it and the
    // recognition threads, goes with the last share of its state, which the event loop may hold.
    // The text is typed, or, when the exit began before its keys, left on the clipboard.
    EXPECT_TRUE(eventually([&] { return pasted_ == 1 || clipboard_->text().has_value(); }));
    state_.reset();
    EXPECT_TRUE(eventually([&] { return audio_.cpu.use_count() == 1; }));
    fixtures::restart_capture_session();
  }

  void start() {
    auto env = fixtures::test_coordinator_environment(dir_.path(), support::SystemClock::instance());
    env.desktop.windows = std::make_shared<os::sim::SimDesktopWindows>();
    env.desktop.automation = std::make_shared<os::sim::SimUiAutomation>();
    env.model_locator = audio_.model_locator(dir_.path());
    env.make_audio_service = [this]() {
      auto parts = audio_.parts(dir_.path(), ducker_clock_);
      parts.recognition.library = library_;
      return core::audio_service::AudioService::create(std::move(parts));
    };
    // Typed into the focused control; each insertion counts as one paste.
    auto typing = std::make_shared<os::sim::SimSyntheticInput>(std::make_shared<os::sim::SimKeyboardHook>());
    typing->on_characters([this](os::WindowId, std::u16string_view) { ++pasted_; });
    env.desktop.synthetic_input = typing;
    env.desktop.clipboard = clipboard_;
    settings::AppSettings settings;
    settings.paste_method = settings::PasteMethod::Direct;
    auto created = core::coordinator::ApplicationCoordinator::create(settings, bus_, std::move(env));
    ASSERT_TRUE(created.has_value());
    auto& coordinator = **created;
    ASSERT_TRUE(coordinator.initialize().has_value());
    ASSERT_TRUE(coordinator.start_services().has_value());
    {
      auto registry = coordinator.registry()->lock();
      auto* audio = (*registry)->get<core::audio_service::AudioService>();
      ASSERT_NE(audio, nullptr);
      ASSERT_TRUE(fixtures::AudioServiceAccess::wait_for_warmup(*audio, 30s));
    }
    app_state_ = coordinator.state();
    state_ = std::make_shared<shell::coordinator::CoordinatorState>(std::move(*created));
  }

  void stop_during_recognition(shell::coordinator::EventLoopThread& loop) {
    library_->arm();
    ASSERT_TRUE(loop.start(shell::coordinator::start_owned_thread, state_, support::SystemClock::instance()));
    ASSERT_TRUE(bus_->send_event(bus::event::HotkeyPressed{bus::HotkeyAction::Start}).has_value());
    ASSERT_TRUE(eventually([&] { return app_state_->is_recording(); }, 30s));
    microphone_->push_buffer(fixtures::tone(kRate, kRate));
    ASSERT_TRUE(microphone_->wait_until_delivered());
    ASSERT_TRUE(bus_->send_event(bus::event::HotkeyPressed{bus::HotkeyAction::Stop}).has_value());
    // The stop now waits for recognition with the coordinator lock held.
    library_->wait_until_entered();
    EXPECT_EQ(fixtures::GuardedAccess::try_lock(*state_).error().kind, support::LockErrorKind::WouldBlock);
  }

  // The recordings held on disk while they are recognised.
  std::size_t held_recordings() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const auto name = entry.path().filename().string();
      count += name.starts_with("in_flight_") && name.ends_with(".wav");
    }
    return count;
  }

  std::vector<managers::history::TranscriptionRecord> history_rows() {
    auto coordinator = state_->lock();
    auto registry = (**coordinator)->registry()->lock();
    auto* history = (*registry)->get<managers::history::HistoryManager>();
    EXPECT_NE(history, nullptr);
    if (!history) return {};
    auto rows = history->get_recent(10, 0);
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<managers::history::TranscriptionRecord>{};
  }

  fixtures::TempDir dir_{"exit_during_stop"};
  fixtures::SimAudioSystem audio_{dir_.path()};
  std::shared_ptr<os::sim::SimInputDevice> microphone_;
  fixtures::ManualClock ducker_clock_;
  std::shared_ptr<GatedLibrary> library_ = std::make_shared<GatedLibrary>();
  std::atomic<int> pasted_{0};
  std::shared_ptr<os::sim::SimClipboard> clipboard_ = std::make_shared<os::sim::SimClipboard>(support::SystemClock::instance());
  std::shared_ptr<bus::EventBus> bus_ = std::make_shared<bus::EventBus>();
  std::shared_ptr<core::coordinator::AppState> app_state_;
  std::shared_ptr<shell::coordinator::CoordinatorState> state_;
};

TEST_F(ExitDuringStop, WaitsForTheStopAndWritesItsHistoryRowBeforeTheWorkerEnds) {
  start();
  auto loop = std::make_shared<shell::coordinator::EventLoopThread>();
  stop_during_recognition(*loop);
  support::OwnedThreads shutdown_thread;
  std::atomic<bool> exit_begun{false};
  std::jthread exit([&] {
    exit_begun = true;
    EXPECT_TRUE(shell::coordinator::shut_down_coordinator_on_exit(state_, shutdown_thread));
    shell::coordinator::end_event_loop_on_exit(loop);
  });
  ASSERT_TRUE(eventually([&] { return exit_begun.load(); }));
  library_->open();
  exit.join();

  auto rows = history_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].text.find("held at the gate"), std::string::npos) << rows[0].text;

  // Ended by the exit, the bus still connected; the exit waits for it a bounded time only.
  const bool loop_ended = eventually([&] { return !loop->running(); });
  if (!loop_ended) disconnect_bus(*bus_);
  EXPECT_TRUE(loop_ended) << "the exit left the event loop running";
}


// A recognition that hangs (a driver, a model the engine loops on) keeps the stop and its lock:
// the exit goes on after its limit, and the recording stays on disk for the next start.
TEST_F(ExitDuringStop, ARecognitionThatNeverEndsHoldsTheExitUpOnlyForItsLimit) {
  start();
  auto loop = std::make_shared<shell::coordinator::EventLoopThread>();
  stop_during_recognition(*loop);
  support::OwnedThreads shutdown_thread;
  std::atomic<bool> exit_ended{false};
  std::atomic<bool> shut_down{true};
  std::jthread exit([&] {
    shut_down = shell::coordinator::shut_down_coordinator_on_exit(state_, shutdown_thread);
    shell::coordinator::end_event_loop_on_exit(loop);
    exit_ended = true;
  });
  const bool ended_while_held = eventually([&] { return exit_ended.load(); }, 60s);
  EXPECT_TRUE(ended_while_held) << "the exit waited for the recognition";
  EXPECT_FALSE(shut_down.load());
  EXPECT_EQ(held_recordings(), 1u);

  // The engine comes back: the dictation ends as usual (the fixture waits for its paste), and
  // the exit's thread, which gave up, shuts nothing down.
  library_->open();
  exit.join();
  EXPECT_TRUE(eventually([&] { return !loop->running(); }, 60s));
  EXPECT_TRUE(eventually([&] { return history_rows().size() == 1; }, 30s));
}

}  // namespace
}  // namespace velloran::testing
