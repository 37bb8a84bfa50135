// Whole dictations through the event loop: the real audio service on the simulated sound
// system, the real recognition library on the tiny model, the real history, recordings and
// failsafe ring. The test plays the hook's part: it sends the hotkey events and sets the flags
// the hook would set.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "coordinator_fixture.h"
#include "eventually.h"
#include "core/audio_service.h"
#include "core/audio_service/capture_session.h"
#include "managers/history/history_manager.h"
#include "sim_audio_system.h"
#include "whisper_model_fixture.h"
#include "support/log.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using bus::HotkeyAction;
using fixtures::eventually;

constexpr std::uint32_t kRate = 48000;

// Files with the extension anywhere under the folder.
std::size_t files_in(const std::filesystem::path& folder, std::string_view extension) {
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::ranges::count_if(
      std::filesystem::recursive_directory_iterator(folder),
      [&](const auto& entry) { return entry.is_regular_file() && entry.path().extension() == extension; }));
}

class Dictation : public CoordinatorFixture {
 protected:
  Dictation() {
    core::audio_service::reset_capture_session_for_tests();
    microphone_ = audio_.add_device("Desk Microphone", kRate);
    inserter_ = [this](const services::InsertionRequest& request) -> AppResult<bool> {
      pasted_.add(std::string(request.text));
      return false;
    };
  }
  ~Dictation() override {
    // A paste thread still running would call into this fixture.
    EXPECT_TRUE(eventually([&] { return pasted_.items().size() >= expected_pastes_; }, 30s));
    coordinator_.reset();
    // Recognition threads are detached and hold the runtime's parts until they end; one still
    // running at process exit would outlive the library it calls.
    EXPECT_TRUE(eventually([&] { return audio_.cpu.use_count() == 1; }, 60s));
    core::audio_service::reset_capture_session_for_tests();
  }

  core::ApplicationCoordinator& start(settings::AppSettings settings = {}) {
    settings_ = settings;
    auto env = environment();
    env.model_locator = audio_.model_locator(dir_.path());
    env.make_audio_service = [this]() {
      return core::AudioService::create(
          audio_.parts(dir_.path(), ducker_clock_, [this]() -> AppResult<settings::AppSettings> { return settings_; }));
    };
    auto created = core::ApplicationCoordinator::create(settings, bus_, std::move(env));
    EXPECT_TRUE(created.has_value());
    coordinator_ = std::move(*created);
    const std::size_t warmups_before = warmups_ended();
    EXPECT_TRUE(coordinator_->initialize().has_value());
    EXPECT_TRUE(coordinator_->start_services().has_value());
    // The warm-up thread is detached: it must not outlive the test, nor race the first dictation.
    EXPECT_TRUE(eventually([&] { return warmups_ended() > warmups_before; }));
    return *coordinator_;
  }

  std::size_t warmups_ended() {
    std::size_t ended = 0;
    for (const auto& record : log_->records())
      ended += record.message.starts_with("Warmup: ") && !record.message.starts_with("Warmup: model loaded in");
    return ended;
  }

  // Queues the event and runs the event loop until the bus has nothing left for it.
  void send(bus::AppEvent event) {
    ASSERT_TRUE(bus_->send_event(std::move(event)).has_value());
    pump();
  }
  // Every handled event logs a line, so three quiet steps in a row mean the bus is empty.
  void pump() {
    int quiet_steps = 0;
    while (quiet_steps < 3) {
      const auto before = logged_lines();
      auto step = coordinator_->process_next_event();
      ASSERT_TRUE(step.has_value());
      ASSERT_TRUE(*step);
      quiet_steps = logged_lines() == before ? quiet_steps + 1 : 0;
    }
  }
  std::size_t logged_lines() { return log_->records().size(); }

  // Speech-like input: the tone, delivered by the microphone's capture thread.
  void speak(std::size_t frames) {
    microphone_->push_buffer(fixtures::tone(frames, kRate));
    ASSERT_TRUE(microphone_->wait_until_delivered());
  }

  void dictate(std::size_t frames) {
    send(bus::event::HotkeyPressed{HotkeyAction::Start});
    speak(frames);
    send(bus::event::HotkeyPressed{HotkeyAction::Stop});
  }

  std::vector<managers::history::TranscriptionRecord> history_rows() {
    auto registry = coordinator_->registry()->lock();
    auto* history = (*registry)->get<managers::history::HistoryManager>();
    EXPECT_NE(history, nullptr);
    auto rows = history->get_recent(10, 0);
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<managers::history::TranscriptionRecord>{};
  }

  Strings states_without_history() const {
    Strings states = ui_states_.items();
    std::erase(states, "history-updated");
    return states;
  }

  log::ScopedCapture log_{log::Level::Debug};
  fixtures::SimAudioSystem audio_{dir_.path()};
  std::shared_ptr<os::sim::SimInputDevice> microphone_;
  support::ManualClock ducker_clock_;
  settings::AppSettings settings_;
  Journal pasted_;
  std::size_t expected_pastes_ = 0;
  std::unique_ptr<core::ApplicationCoordinator> coordinator_;
};

TEST_F(Dictation, OneDictationTravelsFromTheMicrophoneToThePasteHistoryAndRecordings) {
  auto& coordinator = start();
  expected_pastes_ = 1;
  dictate(kRate);  // one second

  EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "copied", "idle"}));
  ASSERT_TRUE(eventually([&] { return std::ranges::count(ui_states_.items(), "history-updated") == 1; }));
  ASSERT_TRUE(eventually([&] { return pasted_.items().size() == 1; }));
  const std::string text = pasted_.items().front();
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "[BLANK_AUDIO]");

  auto rows = history_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, text);
  EXPECT_EQ(rows[0].duration_ms, 1000u);
  const std::filesystem::path recording = rows[0].audio_file_path;
  EXPECT_EQ(recording.extension(), ".opus");
  EXPECT_TRUE(std::filesystem::exists(recording)) << recording;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(recording).replace_extension(".json")));
  EXPECT_EQ(files_in(dir_.path() / "audio", ".opus"), 1u);
  EXPECT_EQ(files_in(dir_.path() / "audio", ".json"), 1u);
  EXPECT_EQ(files_in(dir_.path() / "failsafe", ".wav"), 1u);

  EXPECT_TRUE(log_->contains(log::Level::Debug, "Transcription complete (legacy): " + text));
  EXPECT_FALSE(coordinator.state()->is_recording());
  EXPECT_FALSE(coordinator.state()->is_processing());
  EXPECT_FALSE(hook_flags(coordinator).processing_active);
  EXPECT_FLOAT_EQ(audio_.endpoints->volume("speakers"), fixtures::kSpeakerVolume);
}

TEST_F(Dictation, AStartWhileRecordingIsIgnoredAndOpensNoSecondStream) {
  start();
  expected_pastes_ = 1;
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  speak(kRate / 2);
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  speak(kRate / 2);
  send(bus::event::HotkeyPressed{HotkeyAction::Stop});
  EXPECT_EQ(microphone_->streams().size(), 1u);
  EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "copied", "idle"}));
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }));
  EXPECT_EQ(history_rows()[0].duration_ms, 1000u);  // both halves kept
}

TEST_F(Dictation, EscapeWhileRecordingDropsTheRecordingWithoutRecognition) {
  auto& coordinator = start();
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  speak(kRate);
  EXPECT_LT(audio_.endpoints->volume("speakers"), fixtures::kSpeakerVolume);  // lowered while recording
  hook_flags(coordinator).cancel_requested.store(true);
  send(bus::event::RecordingCancelled{});
  EXPECT_FLOAT_EQ(audio_.endpoints->volume("speakers"), fixtures::kSpeakerVolume);

  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "idle"}));
  EXPECT_FALSE(log_->contains(log::Level::Debug, "Starting transcription: 16000 samples"));
  EXPECT_EQ(microphone_->open_streams(), 0u);
  EXPECT_FALSE(hook_flags(coordinator).cancel_requested);
  EXPECT_FALSE(hook_flags(coordinator).recording_active);
  EXPECT_TRUE(history_rows().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "failsafe") &&
               !std::filesystem::is_empty(dir_.path() / "failsafe"));
}

TEST_F(Dictation, EscapeWhileProcessingEndsTheWaitAndKeepsNothing) {
  auto& coordinator = start();
  // The hook sees Escape as soon as the UI shows processing.
  core::reset_ui_callbacks_for_tests();
  core::set_ui_state_callback([&](std::string_view state) {
    ui_states_.add(std::string(state));
    if (state == "processing") {
      hook_flags(coordinator).cancel_requested.store(true);
      (void)bus_->send_event(bus::event::RecordingCancelled{});
    }
  });
  dictate(kRate);

  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "processing", "idle"}));
  EXPECT_TRUE(log_->contains(log::Level::Info, "Recording cancelled during processing, skipping transcription"));
  EXPECT_TRUE(log_->contains(log::Level::Debug, "Recording cancelled but not recording or processing, ignoring"));
  EXPECT_FALSE(coordinator.state()->is_processing());
  EXPECT_FALSE(hook_flags(coordinator).cancel_requested);
  EXPECT_FALSE(hook_flags(coordinator).processing_active);
  EXPECT_TRUE(history_rows().empty());
  EXPECT_TRUE(pasted_.items().empty());
}

TEST_F(Dictation, SilenceIsBlankAudioAndNeitherPastedNorStored) {
  start();
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  microphone_->push_buffer(std::vector<float>(kRate, 0.0f));
  ASSERT_TRUE(microphone_->wait_until_delivered());
  send(bus::event::HotkeyPressed{HotkeyAction::Stop});

  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "processing", "idle"}));
  EXPECT_TRUE(log_->contains(log::Level::Info, "Empty or blank audio transcription, skipping paste"));
  EXPECT_TRUE(history_rows().empty());
  EXPECT_EQ(files_in(dir_.path() / "audio", ".opus"), 0u);
  EXPECT_TRUE(pasted_.items().empty());
}

TEST_F(Dictation, TheStopAppliesAnAudioSnapshotFoundOnDiskOnItsWayOut) {
  start();
  const auto snapshot = dir_.path() / "audio_mute_recovery.json";
  core::reset_ui_callbacks_for_tests();
  core::set_ui_state_callback([&](std::string_view state) {
    ui_states_.add(std::string(state));
    if (state == "processing")
      std::ofstream(snapshot) << R"({"endpoint_id":"speakers","previous_volume":0.6,"previous_mute_state":false})";
  });
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  microphone_->push_buffer(std::vector<float>(kRate, 0.0f));
  ASSERT_TRUE(microphone_->wait_until_delivered());
  send(bus::event::HotkeyPressed{HotkeyAction::Stop});
  EXPECT_FLOAT_EQ(audio_.endpoints->volume("speakers"), 0.6f);
  EXPECT_FALSE(std::filesystem::exists(snapshot));
}

TEST_F(Dictation, StartsThatCannotRecordShowTheirErrorState) {
  struct Case {
    std::string name;
    std::function<void()> break_it;
    Strings states;
  };
  const std::vector<Case> cases = {
      {"no model anywhere", [this] { audio_.env->unset("WHISPER_MODEL"); }, {"error-missing-model"}},
      {"microphone refuses to play", [this] { microphone_->fail_play("device in use"); },
       {"recording", "error-microphone"}},
      {"no microphone at all", [this] { audio_.host->remove_device(microphone_); }, {"recording", "error-microphone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.break_it();
    auto& coordinator = start();
    ui_states_.clear();
    send(bus::event::HotkeyPressed{HotkeyAction::Start});
    EXPECT_EQ(ui_states_.items(), c.states);
    EXPECT_FALSE(coordinator.state()->is_recording());
    EXPECT_FALSE(hook_flags(coordinator).recording_active);
    send(bus::event::HotkeyPressed{HotkeyAction::Stop});  // nothing to stop
    EXPECT_EQ(ui_states_.items(), c.states);
    // Mend for the next case.
    audio_.env->set("WHISPER_MODEL", fixtures::tiny_model_path().string());
    microphone_->fail_play(std::nullopt);
    if (audio_.host->default_input_device() == nullptr) microphone_ = audio_.add_device("Desk Microphone", kRate);
  }
}

TEST_F(Dictation, ASettingsChangeReachesTheAudioServiceOfTheNextDictation) {
  auto& coordinator = start();
  auto headset = audio_.add_device("Headset", 16000);
  settings::AppSettings changed = coordinator.get_settings();
  changed.selected_microphone = "Headset";
  settings_ = changed;
  ASSERT_TRUE(coordinator.update_settings(changed).has_value());
  pump();  // SettingsChanged applies it a second time
  expected_pastes_ = 1;
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  headset->push_buffer(fixtures::tone(16000, 16000));
  ASSERT_TRUE(headset->wait_until_delivered());
  send(bus::event::HotkeyPressed{HotkeyAction::Stop});
  EXPECT_EQ(microphone_->streams().size(), 0u);
  EXPECT_EQ(headset->streams().size(), 1u);
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }));
  EXPECT_EQ(history_rows()[0].duration_ms, 1000u);
}

TEST_F(Dictation, DestructionStoresADictationStillQueued) {
  start();
  expected_pastes_ = 1;
  dictate(kRate);
  coordinator_.reset();  // flushes the persistence queue before it returns
  auto history = managers::history::HistoryManager::create(dir_.path() / "history.db");
  ASSERT_TRUE(history.has_value());
  auto rows = history->get_recent(10, 0);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 1u);
}

}  // namespace
}  // namespace velloran::testing
