// Whole dictations through the event loop: the real audio service on the simulated sound
// system, the real recognition library on the tiny model, the real history, recordings and
// failsafe ring, and the real input hooks on the simulated keyboard for Escape. The test sends
// the hotkey events itself.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "coordinator_fixture.h"
#include "eventually.h"
#include "held_endpoints.h"
#include "core/audio_service/audio_service.h"
#include "core/audio_service/capture_session.h"
#include "core/whisper/fatal_signal_note.h"
#include "core/whisper/library.h"
#include "core/whisper/model_marker.h"
#include "log_capture.h"
#include "managers/failsafe.h"
#include "managers/history/history_manager.h"
#include "manual_clock.h"
#include "services/clipboard.h"
#include "sim_audio_system.h"
#include "whisper_model_fixture.h"
#include "support/json_text.h"
#include "support/log.h"
#include "support/utf16.h"
#include "process_slots.h"
#include "scripted_coordinator_threads.h"
#include "notifications.h"
#include "silent_toast_server.h"
#include "stalling_clipboard.h"
#include "thread_count.h"
#include "audio_service_access.h"
#include "whole_file_bytes.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using bus::HotkeyAction;
using fixtures::eventually;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kEscape = 0x1B;

// Every file directly in the folder, by name, with its bytes.
std::map<std::string, std::string> folder_bytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = fixtures::file_text(entry.path());
  return files;
}

// The threads on which the failsafe ring writes a file.
class RingWriteThreads final : public log::Sink {
 public:
  void write(const log::Record& record) override {
    if (record.target != "managers::failsafe") return;
    if (!record.message.starts_with("Writing ") && !record.message.starts_with("Held recording")) return;
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// A recognition engine that finds no segment in any recording: every text is blank.
class EngineHearingNothing final : public core::whisper::RecognitionLibrary {
  struct State final : core::whisper::InferenceState {
    int run(const core::whisper::DecodeParams&, std::span<const float>) override { return 0; }
    int segment_count() const override { return 0; }
    const char* segment_text(int) const override { return nullptr; }
  };
  struct Model final : core::whisper::LoadedModel {
    std::unique_ptr<core::whisper::InferenceState> create_state() override { return std::make_unique<State>(); }
    std::optional<std::vector<std::int32_t>> tokenize(const std::string&, int) override {
      return std::vector<std::int32_t>{};
    }
  };

 public:
  std::shared_ptr<core::whisper::LoadedModel> load(const std::string&, const core::whisper::ContextParams&) override {
    return std::make_shared<Model>();
  }
  std::vector<core::whisper::GpuDevice> gpu_devices() override { return {}; }
  bool knows_language(const std::string&) override { return true; }
};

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
    fixtures::restart_capture_session();
    microphone_ = audio_.add_device("Desk Microphone", kRate);
    // The focused control takes character messages, so the text is typed into it.
    auto editor = windows_->add_window({.class_name = u"Edit"});
    windows_->set_foreground(windows_->add_window({.class_name = u"Notepad", .focused_control = editor}));
    synthetic_->on_characters([this](os::WindowId, std::u16string_view units) {
      pasted_.add(support::utf16_to_utf8_lossy(units));
    });
    // The user presses Escape as soon as the UI shows processing, when the case asks for it.
    fixtures::empty_ui_callbacks();
    core::set_ui_state_callback([this](core::UiState state) {
      ui_states_.add(std::string(core::ui_state_name(state)));
      if (state == core::UiState::Processing && escape_when_processing_) press_escape();
    });
  }
  ~Dictation() override {
    shut_down();
    fixtures::restart_capture_session();
  }

  core::coordinator::ApplicationCoordinator& start(settings::AppSettings settings = {},
                                      const std::function<void(core::coordinator::CoordinatorEnvironment&)>& adjust = {}) {
    auto env = environment();
    // A fault planted between two steps of a stop, the first time it passes there.
    fixtures::scripted_threads(env).on_stop_step = [this](core::coordinator::StopStep step) {
      if (poison_at_ != step) return;
      poison_at_.reset();
      poison_registry(*coordinator_);
    };
    if (adjust) adjust(env);
    env.model_locator = audio_.model_locator(dir_.path());
    env.make_audio_service = [this]() {
      auto parts = audio_.parts(dir_.path(), ducker_clock_);
      parts.recognition.marker = marker_;
      if (library_) parts.recognition.library = library_;
      return core::audio_service::AudioService::create(std::move(parts));
    };
    auto created = core::coordinator::ApplicationCoordinator::create(settings, bus_, std::move(env));
    EXPECT_TRUE(created.has_value());
    coordinator_ = std::move(*created);
    EXPECT_TRUE(coordinator_->initialize().has_value());
    EXPECT_TRUE(coordinator_->start_services().has_value());
    // The warm-up must not race the first dictation.
    auto registry = coordinator_->registry()->lock();
    if (auto* audio = (*registry)->get<core::audio_service::AudioService>()) {
      EXPECT_TRUE(fixtures::AudioServiceAccess::wait_for_warmup(*audio, 60s));
    }
    return *coordinator_;
  }

  // Waits for the threads a dictation leaves behind and destroys the coordinator.
  void shut_down() {
    // A paste thread still running would call into this fixture.
    EXPECT_TRUE(eventually([&] { return pasted_.items().size() >= expected_pastes_; }));
    coordinator_.reset();
    // The coordinator's end joins the recognition threads, which hold the runtime's parts: none
    // may outlive the library it calls.
    EXPECT_EQ(audio_.cpu.use_count(), 1);
  }

  // Queues the event and runs the event loop until the bus is empty.
  void send(bus::AppEvent event) {
    ASSERT_TRUE(bus_->send_event(std::move(event)).has_value());
    drain_event_loop(*coordinator_);
  }

  // Escape on the keyboard; the hook's dispatcher turns it into RecordingCancelled.
  void press_escape() {
    keyboard_->press(kEscape);
    keyboard_->release(kEscape);
  }
  // Runs the event loop until the hook's RecordingCancelled has been handled.
  bool handle_cancel_from_hook() {
    return eventually([&] {
      drain_event_loop(*coordinator_);
      return std::ranges::count(handled_events_.items(), "RecordingCancelled") > 0;
    });
  }

  // Speech-like input: the tone, delivered by the microphone's capture thread.
  void speak(std::size_t frames) {
    microphone_->push_buffer(fixtures::tone(frames, kRate));
    ASSERT_TRUE(microphone_->wait_until_delivered());
  }

  void dictate(std::size_t frames) {
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
    speak(frames);
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});
  }

  std::vector<managers::history::TranscriptionRecord> history_rows() {
    auto registry = coordinator_->registry()->lock();
    auto* history = (*registry)->get<managers::history::HistoryManager>();
    EXPECT_NE(history, nullptr);
    auto rows = history->get_recent(10, 0);
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<managers::history::TranscriptionRecord>{};
  }

  float speakers() const { return audio_.endpoints->volume("speakers"); }

  Strings states_without_history() const {
    Strings states = ui_states_.items();
    std::erase(states, "history-updated");
    return states;
  }

  fixtures::ScopedLogCapture log_{log::Level::Debug};
  fixtures::SimAudioSystem audio_{dir_.path()};
  std::shared_ptr<os::sim::SimInputDevice> microphone_;
  fixtures::ManualClock ducker_clock_;
  // Noted in while the engine works, when the case asks for it.
  std::shared_ptr<core::whisper::ModelMarker> marker_;
  // Stands in for the recognition library, when the case asks for it.
  std::shared_ptr<core::whisper::RecognitionLibrary> library_;
  Journal pasted_;
  std::size_t expected_pastes_ = 0;
  std::atomic<bool> escape_when_processing_{false};
  // The step of the next stop at which the registry is poisoned, when the case asks for it.
  std::optional<core::coordinator::StopStep> poison_at_;
  std::unique_ptr<core::coordinator::ApplicationCoordinator> coordinator_;
};

TEST_F(Dictation, OneDictationTravelsFromTheMicrophoneToThePasteHistoryAndRecordings) {
  auto& coordinator = start();
  expected_pastes_ = 1;
  dictate(kRate);  // one second

  EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "copied", "idle"}));
  ASSERT_TRUE(eventually([&] { return std::ranges::count(ui_states_.items(), "history-updated") == 1; }));
  ASSERT_TRUE(eventually([&] { return pasted_.items().size() == 1; }));
  auto rows = history_rows();
  ASSERT_EQ(rows.size(), 1u);
  const std::string text = rows[0].text;
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "[BLANK_AUDIO]");
  EXPECT_EQ(pasted_.items().front(), services::with_separating_space(text));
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
  EXPECT_TRUE(eventually([&] { return speakers() == fixtures::kSpeakerVolume; })) << speakers();
}

TEST_F(Dictation, AStartWhileRecordingIsIgnoredAndOpensNoSecondStream) {
  start();
  expected_pastes_ = 1;
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  speak(kRate / 2);
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  speak(kRate / 2);
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});
  EXPECT_EQ(microphone_->streams().size(), 1u);
  EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "copied", "idle"}));
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }));
  EXPECT_EQ(history_rows()[0].duration_ms, 1000u);  // both halves kept
}

// The exit of a signal or a lost display shuts the coordinator down mid-recording.
TEST_F(Dictation, AShutdownDuringARecordingRestoresTheSystemVolume) {
  auto& coordinator = start();
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  speak(kRate / 2);
  ASSERT_TRUE(eventually([&] { return speakers() < fixtures::kSpeakerVolume; }));
  coordinator.shutdown();
  EXPECT_FLOAT_EQ(speakers(), fixtures::kSpeakerVolume);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / platform::windows::kRecoverySnapshotFileName));
}

// A sound server that does not answer holds up neither the dictation nor the exit; what they
// asked of the volume runs in order once it answers, and the exit's restore comes last.
TEST_F(Dictation, ASoundServerThatDoesNotAnswerHoldsUpNeitherADictationNorTheShutdown) {
  auto& coordinator = start();
  std::future<void> ran;  // before the hold: what still waits ends once it is released
  fixtures::HeldEndpoints held(*audio_.endpoints);
  ran = std::async(std::launch::async, [&] {
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
    microphone_->push_buffer(std::vector<float>(kRate, 0.0f));
    ASSERT_TRUE(microphone_->wait_until_delivered());
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
    coordinator.shutdown();
  });
  ASSERT_EQ(ran.wait_for(fixtures::kEventuallyLimit), std::future_status::ready) << "waited for the sound server";
  EXPECT_TRUE(eventually([&] { return audio_.endpoints->held_calls() == 1; }));
  EXPECT_TRUE(log_->contains(log::Level::Warn,
                             "The system volume was not restored: the sound server did not answer in time"));
  held.release();
  const auto snapshot = dir_.path() / platform::windows::kRecoverySnapshotFileName;
  EXPECT_TRUE(eventually([&] { return audio_.endpoints->calls(os::sim::EndpointCall::SetVolume) == 4; }))
      << "lowered, restored, lowered again and restored";
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(snapshot); }));
  EXPECT_FLOAT_EQ(speakers(), fixtures::kSpeakerVolume);
}

// A shutdown while the engine still works on a model (a warm-up or transcription the exit does
// not wait for: the process ends with it) is no sign that the model ends the program.
TEST_F(Dictation, AShutdownWhileTheEngineHoldsAModelDoesNotHoldItBackNextTime) {
  const auto marker_file = dir_.path() / core::whisper::kModelMarkerFileName;
  marker_ = std::make_shared<core::whisper::ModelMarker>(marker_file);
  auto& coordinator = start();
  auto still_running = marker_->note(fixtures::tiny_model_path());
  ASSERT_TRUE(std::filesystem::exists(marker_file));
  coordinator.shutdown();
  auto started_during_the_exit = marker_->note(fixtures::tiny_model_path());
  core::whisper::ModelMarker next_start(marker_file);
  EXPECT_FALSE(next_start.ended_the_program(fixtures::tiny_model_path()));
}

// The model ended the program the last time, in the engine, so it is held back; the user chooses
// it again and the next dictation uses it.
TEST_F(Dictation, ChoosingTheHeldModelAgainLetsTheNextDictationUseIt) {
  const auto marker_file = dir_.path() / core::whisper::kModelMarkerFileName;
  const auto& model = fixtures::tiny_model_path();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    core::whisper::install_fatal_signal_note();
    core::whisper::ModelMarker run(marker_file);
    auto use = run.note(model);
    core::whisper::EngineAtWork engine;
    std::abort();
  }
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_TRUE(core::whisper::ModelMarker(marker_file).ended_the_program(model));

  marker_ = std::make_shared<core::whisper::ModelMarker>(marker_file);
  auto& coordinator = start();
  coordinator.model_chosen();
  expected_pastes_ = 1;
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }))
      << "the dictation after the choice was not kept";
  EXPECT_TRUE(eventually([&] { return pasted_.items().size() == 1; }));
}

TEST_F(Dictation, EscapeWhileRecordingDropsTheRecordingWithoutRecognition) {
  auto& coordinator = start();
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  speak(kRate);
  EXPECT_TRUE(eventually([&] { return speakers() < fixtures::kSpeakerVolume; }));  // lowered while recording
  press_escape();
  ASSERT_TRUE(handle_cancel_from_hook());
  EXPECT_TRUE(eventually([&] { return speakers() == fixtures::kSpeakerVolume; })) << speakers();

  EXPECT_EQ(keyboard_->swallowed().size(), 1u);  // the key-down; the application never saw it
  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "idle"}));
  EXPECT_FALSE(log_->contains(log::Level::Debug, "Starting transcription: 16000 samples"));
  EXPECT_EQ(microphone_->open_streams(), 0u);
  EXPECT_FALSE(hook_flags(coordinator).cancel_requested);
  EXPECT_FALSE(hook_flags(coordinator).recording_active);
  EXPECT_TRUE(history_rows().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "failsafe") &&
               !std::filesystem::is_empty(dir_.path() / "failsafe"));
}

// The hook only swallows Escape and raises the cancel request while the coordinator has told
// it that a dictation is processing; the stop's wait must then see that request.
TEST_F(Dictation, EscapeOnTheKeyboardWhileProcessingCancelsTheDictation) {
  auto& coordinator = start();
  escape_when_processing_ = true;
  dictate(kRate);

  EXPECT_EQ(keyboard_->swallowed().size(), 1u);
  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "processing", "idle"}));
  EXPECT_TRUE(log_->contains(log::Level::Info, "Recording cancelled during processing, skipping transcription"));
  ASSERT_TRUE(handle_cancel_from_hook());
  EXPECT_TRUE(log_->contains(log::Level::Debug, "Recording cancelled but not recording or processing, ignoring"));
  EXPECT_FALSE(coordinator.state()->is_processing());
  EXPECT_FALSE(hook_flags(coordinator).cancel_requested);
  EXPECT_FALSE(hook_flags(coordinator).processing_active);
  EXPECT_TRUE(history_rows().empty());
  EXPECT_TRUE(pasted_.items().empty());
}

TEST_F(Dictation, SilenceIsBlankAudioAndNeitherPastedNorStored) {
  start();
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  microphone_->push_buffer(std::vector<float>(kRate, 0.0f));
  ASSERT_TRUE(microphone_->wait_until_delivered());
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});

  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "processing", "idle"}));
  EXPECT_TRUE(log_->contains(log::Level::Info, "Empty or blank audio transcription, skipping paste"));
  EXPECT_TRUE(history_rows().empty());
  EXPECT_EQ(files_in(dir_.path() / "audio", ".opus"), 0u);
  EXPECT_TRUE(pasted_.items().empty());
}

TEST_F(Dictation, TheStopAppliesAnAudioSnapshotFoundOnDiskOnItsWayOut) {
  start();
  const auto snapshot = dir_.path() / "audio_mute_recovery.json";
  fixtures::empty_ui_callbacks();
  core::set_ui_state_callback([&](core::UiState state) {
    ui_states_.add(std::string(core::ui_state_name(state)));
    if (state != core::UiState::Processing) return;
    // Once the stop's restore has put the volume back and removed the snapshot of its lowering.
    EXPECT_TRUE(eventually([&] {
      return audio_.endpoints->calls(os::sim::EndpointCall::SetVolume) == 2 && !std::filesystem::exists(snapshot);
    }));
    std::ofstream(snapshot) << R"({"endpoint_id":"speakers","previous_volume":0.6,"previous_mute_state":false})";
  });
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  microphone_->push_buffer(std::vector<float>(kRate, 0.0f));
  ASSERT_TRUE(microphone_->wait_until_delivered());
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(snapshot); }));
  EXPECT_FLOAT_EQ(speakers(), 0.6f);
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
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
    EXPECT_EQ(ui_states_.items(), c.states);
    EXPECT_FALSE(coordinator.state()->is_recording());
    EXPECT_FALSE(hook_flags(coordinator).recording_active);
    send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});  // nothing to stop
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
  ASSERT_TRUE(coordinator.update_settings(changed).has_value());
  drain_event_loop(coordinator);  // SettingsChanged applies it a second time
  expected_pastes_ = 1;
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Start});
  headset->push_buffer(fixtures::tone(16000, 16000));
  ASSERT_TRUE(headset->wait_until_delivered());
  send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop});
  EXPECT_EQ(microphone_->streams().size(), 0u);
  EXPECT_EQ(headset->streams().size(), 1u);
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }));
  EXPECT_EQ(history_rows()[0].duration_ms, 1000u);
}

TEST_F(Dictation, DestructionStoresADictationStillQueued) {
  start();
  // The destruction joins the paste thread; a paste whose keys had not gone out when it began
  // leaves its text on the clipboard instead, so no paste is awaited.
  dictate(kRate);
  coordinator_.reset();  // flushes the persistence queue before it returns
  auto history = managers::history::HistoryManager::create(dir_.path() / "history.db", clock_);
  ASSERT_TRUE(history.has_value());
  auto rows = history->get_recent(10, 0);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 1u);
}

TEST_F(Dictation, EveryWayOutOfStartStopAndCancelLeavesEveryCopyOfThePhaseAgreeing) {
  using core::coordinator::DictationPhase;
  struct Case {
    std::string name;
    std::function<void()> before_start;  // on the machine, before the coordinator exists
    std::function<void()> act;
    DictationPhase phase;
    std::size_t pastes = 0;
  };
  auto start_event = [this] { send(bus::event::HotkeyPressed{bus::HotkeyAction::Start}); };
  auto stop_event = [this] { send(bus::event::HotkeyPressed{bus::HotkeyAction::Stop}); };
  auto silence = [this] {
    microphone_->push_buffer(std::vector<float>(kRate, 0.0f));
    ASSERT_TRUE(microphone_->wait_until_delivered());
  };
  const auto broken_model = dir_.path() / "broken-model.bin";
  std::ofstream(broken_model) << "not a model";
  const std::vector<Case> cases = {
      {"recording started", {}, start_event, DictationPhase::Recording},
      {"dictation pasted", {}, [&] { dictate(kRate); }, DictationPhase::Idle, 1},
      {"blank audio", {}, [&] { start_event(); silence(); stop_event(); }, DictationPhase::Idle},
      {"no model at the start", [&] { audio_.env->unset("WHISPER_MODEL"); }, start_event, DictationPhase::Idle},
      {"model that fails to load", [&] { audio_.env->set("WHISPER_MODEL", broken_model.string()); },
       [&] { dictate(kRate); }, DictationPhase::Idle},
      {"microphone refuses", [&] { microphone_->fail_play("device in use"); }, start_event, DictationPhase::Idle},
      {"Escape while recording", {},
       [&] {
         start_event();
         speak(kRate);
         press_escape();
         EXPECT_TRUE(handle_cancel_from_hook());
       },
       DictationPhase::Idle},
      {"Escape while processing", [&] { escape_when_processing_ = true; },
       [&] {
         dictate(kRate);
         EXPECT_TRUE(handle_cancel_from_hook());
       },
       DictationPhase::Idle},
      {"registry poisoned before the start", {}, [&] { poison_registry(*coordinator_); start_event(); },
       DictationPhase::Idle},
      {"registry poisoned before the stop", {},
       [&] { start_event(); speak(kRate); poison_registry(*coordinator_); stop_event(); }, DictationPhase::Idle},
      {"registry poisoned once the capture stopped", {},
       [&] {
         poison_at_ = core::coordinator::StopStep::CaptureStopped;
         dictate(kRate);
         EXPECT_FALSE(poison_at_.has_value());
       },
       DictationPhase::Idle},
      {"registry poisoned before Escape", {},
       [&] {
         start_event();
         speak(kRate);
         poison_registry(*coordinator_);
         press_escape();
         EXPECT_TRUE(handle_cancel_from_hook());
       },
       DictationPhase::Idle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before_start) c.before_start();
    start();
    expected_pastes_ = c.pastes;
    c.act();
    expect_phase_agrees(*coordinator_, c.phase);
    shut_down();
    // Mend the machine for the next case.
    audio_.env->set("WHISPER_MODEL", fixtures::tiny_model_path().string());
    microphone_->fail_play(std::nullopt);
    escape_when_processing_ = false;
    poison_at_.reset();
    pasted_.clear();
    ui_states_.clear();
    handled_events_.clear();
    fixtures::restart_capture_session();
  }
}

// Poisoned before the capture stopped, or just after: the microphone is closed all the same, and
// the text is kept but never reaches the clipboard.
TEST_F(Dictation, ARegistryPoisonedDuringTheStopClosesTheMicrophoneAndKeepsTheText) {
  for (const core::coordinator::StopStep poisoned_at : {core::coordinator::StopStep::Begun, core::coordinator::StopStep::CaptureStopped}) {
    SCOPED_TRACE(static_cast<int>(poisoned_at));
    auto& coordinator = start();
    poison_at_ = poisoned_at;
    dictate(kRate);
    EXPECT_FALSE(poison_at_.has_value());  // the stop passed the step

    EXPECT_EQ(microphone_->open_streams(), 0u);
    EXPECT_EQ(handling_errors_.items(),
              Strings{"Platform error: Failed to lock service registry: poisoned lock: another task failed inside"});
    EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "idle"}));
    EXPECT_EQ(std::ranges::count(handled_events_.items(), "StateChanged(idle)"), 1);
    EXPECT_FALSE(coordinator.state()->is_processing());
    EXPECT_FALSE(hook_flags(coordinator).processing_active);
    shut_down();  // the job has been retried and journalled by then
    std::ifstream journal(dir_.path() / core::coordinator::kRecoveryJournalFileName);
    std::string line;
    ASSERT_TRUE(std::getline(journal, line));
    EXPECT_NE(line.find("\"reason\":\"history manager unavailable\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"audio_samples_count\":16000"), std::string::npos) << line;
    EXPECT_EQ(files_in(dir_.path() / "failsafe", ".wav"), 1u);
    EXPECT_TRUE(pasted_.items().empty());

    journal.close();
    std::filesystem::remove_all(dir_.path() / "failsafe");
    std::filesystem::remove(dir_.path() / core::coordinator::kRecoveryJournalFileName);
    ui_states_.clear();
    handled_events_.clear();
    handling_errors_.clear();
    fixtures::restart_capture_session();
  }
}

// A cancelled dictation and one that ends blank are not kept: the ring they would have rotated
// holds the earlier recordings byte for byte.
TEST_F(Dictation, ACancelledOrBlankDictationLeavesTheFailsafeRingAsItWas) {
  struct Case {
    const char* name;
    bool escape_when_processing;
    bool engine_hears_nothing;
    const char* logged;
  };
  const Case cases[] = {
      {"Escape during processing", true, false, "Recording cancelled during processing, skipping transcription"},
      {"blank text", false, true, "Empty or blank audio transcription, skipping paste"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      fixtures::ManualClock clock;
      auto ring = managers::FailsafeManager::create(dir_.path() / "failsafe", 3, clock).value();
      for (float level : {0.1f, 0.2f, 0.3f})
        ASSERT_TRUE(ring->save_recording(managers::audio_files::AudioData{std::vector<float>(1600, level), 100, 16000}));
    }
    const auto before = folder_bytes(dir_.path() / "failsafe");
    if (c.engine_hears_nothing) library_ = std::make_shared<EngineHearingNothing>();
    escape_when_processing_ = c.escape_when_processing;
    start();
    dictate(kRate);
    shut_down();  // the recognition has ended and let go of the recording

    EXPECT_TRUE(log_->contains(log::Level::Info, c.logged));
    EXPECT_EQ(folder_bytes(dir_.path() / "failsafe"), before);
    EXPECT_TRUE(pasted_.items().empty());

    library_.reset();
    escape_when_processing_ = false;
    std::filesystem::remove_all(dir_.path() / "failsafe");
    ui_states_.clear();
    handled_events_.clear();
    fixtures::restart_capture_session();
  }
}

// The stop hands the recording on; the ring's files are written by the recognition thread
// (before the engine runs) and the persistence worker, never on the event loop.
TEST_F(Dictation, TheStopWritesNoFailsafeFileOnTheEventLoopThread) {
  start();
  expected_pastes_ = 1;
  auto writes = std::make_shared<RingWriteThreads>();
  log::add_sink(writes);
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return std::ranges::count(ui_states_.items(), "history-updated") == 1; }));
  log::remove_sink(writes);

  const auto threads = writes->threads();
  ASSERT_FALSE(threads.empty());
  for (const auto& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
  // The held recording became the slot: one file, under a slot's name.
  const auto ring = folder_bytes(dir_.path() / "failsafe");
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring.begin()->first, "failsafe_0.wav");
}

// The data folder deleted while the program runs: the folders are made again and the next
// dictation is kept whole.
TEST_F(Dictation, ADictationAfterTheDataFolderWasRemovedIsKeptWhole) {
  start();
  expected_pastes_ = 1;
  std::filesystem::remove_all(dir_.path());
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return std::ranges::count(ui_states_.items(), "history-updated") == 1; }));

  auto rows = history_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(rows[0].audio_file_path)) << rows[0].audio_file_path;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "history.db"));
  EXPECT_EQ(files_in(dir_.path() / "failsafe", ".wav"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / core::coordinator::kRecoveryJournalFileName));
}

// Without a paste thread nothing inserts or copies the text: the user hears so instead of "copied".
// The hook takes a press from the moment the UI shows idle: one made then starts the next
// dictation instead of being ignored as made while processing.
TEST_F(Dictation, TheHookTakesAPressFromTheMomentTheUiShowsIdle) {
  auto& coordinator = start();
  auto& flags = hook_flags(coordinator);
  std::atomic<int> processing_at_idle{-1};
  fixtures::empty_ui_callbacks();
  core::set_ui_state_callback([&](core::UiState state) {
    if (state == core::UiState::Idle && processing_at_idle < 0) processing_at_idle = flags.processing_active.load();
  });
  expected_pastes_ = 1;
  dictate(kRate);
  shut_down();
  fixtures::empty_ui_callbacks();
  EXPECT_EQ(processing_at_idle.load(), 0);
}

TEST_F(Dictation, APasteThreadThatCannotStartIsAnErrorNotCopied) {
  start({}, [](core::coordinator::CoordinatorEnvironment& env) {
    fixtures::scripted_threads(env).spawn_paste = [](core::coordinator::PasteRequest, const support::Clock&) { return false; };
  });
  dictate(kRate);
  EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "idle"}));
  EXPECT_TRUE(eventually([&] { return toasts_.items() == Strings{"Error|Insert failed: could not start the paste thread"}; }))
      << toasts_.items().size();
  ASSERT_TRUE(eventually([&] { return history_rows().size() == 1; }));
}

// The toast that ends one dictation ("Copied", or the paste thread that could not start) is still
// waiting for the notification server when the next press comes: that recording starts all the same.
TEST_F(Dictation, AToastTheServerNeverAnswersDelaysNoNextRecordingStart) {
  settings::AppSettings copy_only;
  copy_only.paste_method = settings::PasteMethod::None;
  struct Case {
    const char* name;
    settings::AppSettings settings;
    std::function<void(core::coordinator::CoordinatorEnvironment&)> adjust;
  };
  const std::vector<Case> cases = {
      {"copied", copy_only, {}},
      {"no paste thread",
       {},
       [](core::coordinator::CoordinatorEnvironment& env) {
         fixtures::scripted_threads(env).spawn_paste = [](core::coordinator::PasteRequest, const support::Clock&) { return false; };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = std::make_shared<SilentToastServer>();
    notifications::set_toast_notifier(server);
    auto& coordinator = start(c.settings, c.adjust);
    dictate(kRate);
    ASSERT_TRUE(eventually([&] { return server->asked() >= 1; }));
    send(bus::event::HotkeyPressed{HotkeyAction::Start});
    EXPECT_TRUE(coordinator.state()->is_recording());
    EXPECT_FALSE(server->answered_late());
    server->release();
    // The fallback identifier's attempt; then nothing waits for the server any more.
    EXPECT_TRUE(eventually([&] { return server->asked() == 2; }));
    shut_down();
    ui_states_.clear();
    handled_events_.clear();
    fixtures::restart_capture_session();
  }
}

// A paste through the clipboard ends with a restore that waits for the clipboard's owner, here
// one that does not answer.
class DictationWithStalledRestore : public Dictation {
 protected:
  core::coordinator::ApplicationCoordinator& start_pasting() {
    settings::AppSettings paste;
    paste.paste_method = settings::PasteMethod::CtrlV;
    clipboard_->set_text("the user's text");
    return start(paste, [this](core::coordinator::CoordinatorEnvironment& env) { env.desktop.clipboard = owner_; });
  }
  std::size_t pastes_done() {
    return std::ranges::count_if(log_->messages(log::Level::Info, "core::coordinator"), [](const std::string& line) {
      return line.starts_with("[stage-timing] inference->paste_done_ms=");
    });
  }
  std::shared_ptr<StallingClipboard> owner_ = std::make_shared<StallingClipboard>(clipboard_, "the user's text");
};

// A press meanwhile starts its recording at once, and that dictation's paste does not wait for
// the restore: it takes it over, so what it saves is the user's text, not the previous dictation.
TEST_F(DictationWithStalledRestore, DelaysNoNextRecordingAndTheNextPasteKeepsTheUsersText) {
  auto& coordinator = start_pasting();
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return owner_->stalled() == 1; }));
  send(bus::event::HotkeyPressed{HotkeyAction::Start});
  EXPECT_TRUE(coordinator.state()->is_recording());
  EXPECT_FALSE(owner_->answered_late());
  speak(kRate);
  send(bus::event::HotkeyPressed{HotkeyAction::Stop});
  // The second paste reads the clipboard, whose owner holds it too.
  EXPECT_TRUE(eventually([&] { return owner_->stalled() == 2; }));
  owner_->release();
  ASSERT_TRUE(eventually([&] { return pastes_done() == 2; }));
  EXPECT_TRUE(eventually([&] { return clipboard_->text() == "the user's text"; }));
  // The paste threads have let go of what they share with the coordinator.
  EXPECT_TRUE(eventually([&] { return coordinator.registry().use_count() == 1; }));
}

// An exit meanwhile lets the restore end first, so the user keeps the text they had copied.
TEST_F(DictationWithStalledRestore, AShutdownWaitsForIt) {
  auto& coordinator = start_pasting();
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return owner_->stalled() == 1; }));
  std::weak_ptr<bus::GuardedRegistry> registry = coordinator.registry();
  std::optional<std::string> at_exit;
  std::jthread exit([&] {
    coordinator.shutdown();
    at_exit = clipboard_->text();
  });
  owner_->release();
  exit.join();
  EXPECT_EQ(at_exit, "the user's text");
  EXPECT_FALSE(owner_->answered_late());
  coordinator_.reset();
  // The paste thread has ended.
  EXPECT_TRUE(eventually([&] { return registry.expired(); }));
}

// A paste still before its keys when the exit begins presses none: the window it was for may be
// gone, and keys now would land wherever the focus goes. Its text stays on the clipboard.
TEST_F(DictationWithStalledRestore, AShutdownPressesNoKey) {
  auto& coordinator = start_pasting();
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return owner_->stalled() == 1; }));
  const std::size_t keys_of_the_first = synthetic_->sent().size();
  dictate(kRate);
  // The second paste waits for the owner, before its keys.
  ASSERT_TRUE(eventually([&] { return owner_->stalled() == 2; }, 30s));
  std::jthread exit([&] { coordinator.shutdown(); });
  EXPECT_TRUE(eventually(
      [&] { return log_->contains(log::Level::Info, "Shutdown waits for the insertion in progress to finish"); }, 30s));
  owner_->release();
  exit.join();
  EXPECT_EQ(synthetic_->sent().size(), keys_of_the_first);
  EXPECT_EQ(pastes_done(), 2u);
  EXPECT_NE(clipboard_->text(), "the user's text");
  EXPECT_EQ(std::ranges::count(toasts_.items(), "Copied|Transcription copied to clipboard"), 1);
}

// The paste thread shows the "Copied" toast after the insertion; a shutdown meanwhile joins it, so
// nothing of the dictation still runs once the shutdown returns.
TEST_F(Dictation, AShutdownJoinsAPasteThreadStillShowingItsToast) {
  struct SlowToastServer final : os::ToastNotifier {
    Expected<void, std::string> show(std::string_view, std::string_view, std::string_view) override {
      shown_on.store(::gettid());
      // A server that answers late, but on its own.
      std::this_thread::sleep_for(300ms);
      answered.store(true);
      return std::unexpected(std::string("no answer"));
    }
    std::atomic<pid_t> shown_on{0};
    std::atomic<bool> answered{false};
  };
  auto server = std::make_shared<SlowToastServer>();
  notifications::set_toast_notifier(server);
  settings::AppSettings copy_only;
  copy_only.paste_method = settings::PasteMethod::None;
  auto& coordinator = start(copy_only);
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return server->shown_on.load() != 0; }));
  coordinator.shutdown();
  // Joined: the toast had its answer when the shutdown returned, and the kernel lets the thread go soon after.
  EXPECT_TRUE(server->answered.load()) << "the shutdown returned while the paste thread still showed its toast";
  EXPECT_TRUE(fixtures::threads_leave({server->shown_on.load()}));
}

// A paste runs with what its request holds, even after the coordinator is gone; that one's end
// let no key go, so the text is only copied.
TEST_F(Dictation, APasteThatRunsAfterTheCoordinatorIsGoneStillCopies) {
  std::optional<core::coordinator::PasteRequest> held;
  start({}, [&](core::coordinator::CoordinatorEnvironment& env) {
    fixtures::scripted_threads(env).spawn_paste = [&](core::coordinator::PasteRequest request, const support::Clock&) {
      held = std::move(request);
      return true;
    };
  });
  dictate(kRate);
  ASSERT_TRUE(held.has_value());
  const std::string text = held->text;
  coordinator_.reset();
  core::coordinator::paste_thread(std::move(*held), clock_);
  EXPECT_EQ(clipboard_->text(), services::with_separating_space(text));
  EXPECT_TRUE(pasted_.items().empty());
}

TEST_F(Dictation, ARecognitionFailureBecomesAnErrorEventAndOnlyTheFailsafeRingKeepsTheAudio) {
  const auto broken_model = dir_.path() / "broken-model.bin";
  std::ofstream(broken_model) << "not a model";
  audio_.env->set("WHISPER_MODEL", broken_model.string());
  auto& coordinator = start();
  dictate(kRate);

  EXPECT_EQ(ui_states_.items(), (Strings{"recording", "processing", "idle", "error-missing-model"}));
  bool error_event = false;
  for (const auto& event : handled_events_.items()) error_event |= event.starts_with("Error(") && event.find("model load failed") != std::string::npos;
  EXPECT_TRUE(error_event);
  EXPECT_TRUE(handling_errors_.items().empty());  // the stop itself succeeded
  EXPECT_TRUE(history_rows().empty());
  EXPECT_FALSE(coordinator.state()->is_processing());
  // Put there before recognition started, so an engine that ends the process cannot lose it.
  EXPECT_EQ(files_in(dir_.path() / "failsafe", ".wav"), 1u);
}

TEST_F(Dictation, AJobThatCannotBeQueuedGoesToTheJournalAndIsStillPasted) {
  start({}, [](core::coordinator::CoordinatorEnvironment& env) {
    fixtures::scripted_threads(env).spawn_persistence = [](core::coordinator::PersistenceEnvironment) { return core::coordinator::PersistenceWorker{}; };
  });
  expected_pastes_ = 1;
  dictate(kRate);
  ASSERT_TRUE(eventually([&] { return pasted_.items().size() == 1; }));
  EXPECT_EQ(states_without_history(), (Strings{"recording", "processing", "copied", "idle"}));
  std::ifstream journal(dir_.path() / core::coordinator::kRecoveryJournalFileName);
  std::string line;
  ASSERT_TRUE(std::getline(journal, line));
  EXPECT_NE(line.find("\"reason\":\"enqueue failed: Platform error: Persistence queue unavailable: sender missing\""),
            std::string::npos)
      << line;
  const std::string pasted = pasted_.items().front();
  ASSERT_TRUE(pasted.ends_with(' '));  // the separating space is not part of the dictation
  EXPECT_NE(line.find(support::json_string(pasted.substr(0, pasted.size() - 1))), std::string::npos) << line;
}

}  // namespace
}  // namespace velloran::testing
