#include "core/whisper/transcription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "channel_access.h"
#include "core/whisper/cpu_busy_meter.h"
#include "core/whisper/prepared_state.h"
#include "log_capture.h"
#include "rig.h"
#include "support/log.h"
#include "thread_count.h"

namespace velloran::core::whisper::testing {
namespace {

using log::Level;
namespace fs = std::filesystem;

const std::string no_context = "Failed to create a new whisper context.";

void poison(support::Guarded<ModelHandle>& slot) {
  try {
    auto guard = slot.lock().value();
    throw std::runtime_error("a thread failed while holding the model");
  } catch (const std::runtime_error&) {
  }
}

class TranscriptionTest : public ::testing::Test {
 protected:
  Rig rig;
  WhisperContextSlot slot = make_whisper_context_slot();
  ModelChangedFlag changed = make_model_changed_flag();
  fs::path model_file = rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  fixtures::ScopedLogCapture capture;

  // Runs one transcription on this thread; it must send exactly one result.
  TranscriptionResult transcribe(const std::function<void(TranscriptionJob&)>& adjust = {}) {
    auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
    TranscriptionJob job{.result = std::move(sender),
                         .samples = std::vector<float>(3200, 0.1f),
                         .slot = slot,
                         .model_changed = changed};
    if (adjust) adjust(job);
    transcription_thread(runtime(), std::move(job));
    auto first = fixtures::ChannelAccess::try_recv(receiver);
    EXPECT_TRUE(first.has_value());
    auto second = fixtures::ChannelAccess::try_recv(receiver);
    EXPECT_EQ(second.error(), fixtures::TryRecvError::Disconnected);
    return first.value_or(std::unexpected(std::string("no result")));
  }

  bool slot_filled() { return slot->lock_ignoring_poison()->get() != nullptr; }
  virtual RecognitionRuntime runtime() { return rig.runtime(); }
};

TEST_F(TranscriptionTest, SegmentTextsAreJoined) {
  struct Case {
    std::vector<std::optional<std::string>> segments;
    std::string text;
    bool completed_logged;
  };
  const Case cases[] = {
      {{" Hello.", " World. "}, "Hello. World.", true},
      {{"a", "", "b"}, "a  b", true},
      {{" "}, "", true},
      {{std::nullopt, "\xff\xfe", " ok "}, "ok", true},
      {{}, "", false},
      {{std::nullopt}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    capture->clear();
    rig.library->script.segments = c.segments;
    EXPECT_EQ(transcribe(), c.text);
    EXPECT_EQ(capture->contains(Level::Info, "Transcription completed: " + c.text), c.completed_logged);
    if (!c.completed_logged) {
      EXPECT_FALSE(logged_with_prefix(capture.captured(), Level::Info, "Transcription completed"));
    }
  }
}

TEST_F(TranscriptionTest, DecodeOptionsComeFromTheJob) {
  rig.cpu->set_physical_cores(6);
  struct Case {
    std::string language;
    std::optional<std::string> passed;
  };
  const Case cases[] = {{" EN ", "en"}, {"Auto", std::nullopt}, {"AUTO", std::nullopt}, {"", std::nullopt},
                        {"\xc3\x89S", "\xc3\xa9s"}, {std::string("e\0n", 3), std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    capture->clear();
    ASSERT_TRUE(transcribe([&](TranscriptionJob& job) {
      job.language = c.language;
      job.no_timestamps = true;
      job.samples = std::vector<float>(4000, 0.2f);
    }));
    const auto& run = rig.library->calls.runs.back();
    EXPECT_EQ(run.language, c.passed);
    EXPECT_EQ(run.n_threads, 6);
    EXPECT_TRUE(run.no_timestamps);
    EXPECT_FALSE(run.quiet);
    EXPECT_EQ(rig.library->calls.run_samples.back().size(), 4000u);
    EXPECT_TRUE(capture->contains(Level::Info, "Whisper decode options: no_timestamps=true flash_attn=false"));
    EXPECT_TRUE(capture->contains(Level::Debug, "Starting transcription: 4000 samples"));
  }
}

TEST_F(TranscriptionTest, CustomWordsBecomeThePrompt) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::optional<int> token_count;
    std::optional<std::string> tokenized;  // the text handed to the tokenizer
    std::size_t prompt_tokens;
    std::optional<std::string> warning;
  };
  const Case cases[] = {
      {"two words", {"Kubernetes", "Grafana"}, 3, "Kubernetes, Grafana", 3, std::nullopt},
      {"no words", {}, 3, std::nullopt, 0, std::nullopt},
      {"too many tokens",
       {"Kubernetes"},
       300,
       "Kubernetes",
       0,
       "Failed to tokenize custom vocabulary: Whisper failed to convert the provided text into tokens."},
      {"a NUL in a word",
       {"ab", std::string("c\0d", 3)},
       3,
       std::nullopt,
       0,
       "Failed to tokenize custom vocabulary: A null byte was detected in a user-provided string. Index: 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture->clear();
    rig.library->calls.tokenized.clear();
    rig.library->script.token_count = c.token_count;
    ASSERT_TRUE(transcribe([&](TranscriptionJob& job) { job.custom_words = c.words; }));
    EXPECT_EQ(rig.library->calls.tokenized.empty() ? std::nullopt : std::optional(rig.library->calls.tokenized[0]),
              c.tokenized);
    EXPECT_EQ(rig.library->calls.runs.back().prompt_tokens.size(), c.prompt_tokens);
    EXPECT_EQ(capture->contains(Level::Debug, "Injected 3 vocabulary tokens"), c.prompt_tokens == 3);
    EXPECT_FALSE(c.prompt_tokens == 0 && logged_with_prefix(capture.captured(), Level::Debug, "Injected"));
    if (c.warning) {
      EXPECT_TRUE(capture->contains(Level::Warn, *c.warning));
    }
  }
}

TEST_F(TranscriptionTest, LibraryFailuresBecomeTheResult) {
  struct Case {
    bool state_fails;
    int run_code;
    std::string error;
    std::string logged;
  };
  const Case cases[] = {
      {true, 0, "State creation error: " + no_context, "State creation error: " + no_context},
      {false, -1, "Inference error: Failed to calculate the spectrogram for some reason.",
       "Whisper inference error: Failed to calculate the spectrogram for some reason."},
      {false, 7, "Inference error: Generic whisper error. Varies depending on the function. Error code: 7",
       "Whisper inference error: Generic whisper error. Varies depending on the function. Error code: 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    rig.library->script.state_fails = c.state_fails;
    rig.library->script.run_code = c.run_code;
    EXPECT_EQ(transcribe(), std::unexpected(c.error));
    EXPECT_TRUE(capture->contains(Level::Error, c.logged));
  }
  // The model stays loaded for the next dictation.
  EXPECT_EQ(rig.library->calls.loads.size(), 1u);
}

TEST_F(TranscriptionTest, LoadsOnceAndKeepsTheModelWhenTheFileGoes) {
  rig.env->set("MARVOLEN_FORCE_CPU", "1");
  ASSERT_TRUE(transcribe());
  EXPECT_EQ(rig.library->calls.load_paths, std::vector<std::string>{model_file.string()});
  EXPECT_TRUE(capture->contains(Level::Info, "Whisper model lazy-loaded: " + model_file.string()));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info,
                                 "Whisper backend: CPU (forced by MARVOLEN_FORCE_CPU, flash_attn=false, loaded in "));
  EXPECT_FALSE(logged_with_prefix(capture.captured(), Level::Info, "Whisper backend: CPU (forced by MARVOLEN_FORCE_CPU, "
                                                               "flash_attn=false, loaded in {X}"));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Whisper model load took "));
  fs::remove(model_file);
  EXPECT_TRUE(transcribe());
  EXPECT_EQ(rig.library->calls.loads.size(), 1u);
}

TEST_F(TranscriptionTest, ModelChangeReloadsAndAMissingFileLeavesTheSlotEmpty) {
  ASSERT_TRUE(transcribe());
  changed->store(true);
  fs::remove(model_file);
  EXPECT_EQ(transcribe(), std::unexpected(std::string("No Whisper model path found")));
  EXPECT_TRUE(capture->contains(Level::Info, "AudioService: model selection changed; reloading on this transcription"));
  EXPECT_TRUE(capture->contains(Level::Error, "No Whisper model path found"));
  EXPECT_FALSE(changed->load());
  EXPECT_FALSE(slot_filled());

  auto turbo = rig.put_file(rig.app_data() / "models" / "ggml-large-v3-turbo-q5_0.bin");
  ASSERT_TRUE(transcribe([](TranscriptionJob& job) { job.selected_model = WhisperModel::Turbo; }));
  EXPECT_EQ(rig.library->calls.load_paths.back(), turbo.string());
  EXPECT_EQ(rig.library->calls.run_models.back(), 2);
}

TEST_F(TranscriptionTest, FailedLoadIsTriedAgainNextTime) {
  rig.library->script.load_results = {false, false};
  EXPECT_EQ(transcribe(), std::unexpected("Whisper model load failed: Failed to load model after GPU fallback: " +
                                          no_context));
  EXPECT_TRUE(capture->contains(
      Level::Error, "Whisper model load failed: Failed to load model after GPU fallback: " + no_context));
  EXPECT_FALSE(slot_filled());
  EXPECT_TRUE(transcribe());
  EXPECT_TRUE(rig.library->calls.loads.back().use_gpu);
}

TEST_F(TranscriptionTest, PoisonedSlotFailsEveryTranscription) {
  poison(*slot);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(transcribe(), std::unexpected(std::string("Failed to lock whisper context: poisoned lock: another task "
                                                        "failed inside")));
  EXPECT_TRUE(rig.library->calls.loads.empty());
}

TEST_F(TranscriptionTest, SpawnedThreadAnswersOnTheChannel) {
  rig.library->script.segments = {" spawned"};
  auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
  spawn_transcription(rig.runtime(), TranscriptionJob{.result = std::move(sender),
                                                      .samples = std::vector<float>(3200, 0.1f),
                                                      .slot = slot,
                                                      .model_changed = changed});
  auto result = receiver.recv_timeout(std::chrono::seconds(30));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "spawned");
}

class StateAheadTest : public TranscriptionTest {
 protected:
  std::shared_ptr<RecognitionWorker> worker = std::make_shared<RecognitionWorker>();
  std::shared_ptr<PreparedState> prepared = std::make_shared<PreparedState>();
  std::shared_ptr<CpuBusyMeter> busy = std::make_shared<CpuBusyMeter>(rig.cpu);

  RecognitionRuntime runtime() override {
    auto made = rig.runtime();
    made.worker = worker;
    made.prepared = prepared;
    made.busy = busy;
    return made;
  }
  // Queues the task and waits until the worker has run it.
  void on_worker(const std::function<void(std::function<void()>)>& queue) {
    std::promise<void> done;
    auto ended = done.get_future();
    queue([&done] { done.set_value(); });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  void prepare() {
    on_worker([&](std::function<void()> finished) {
      spawn_state_preparation(runtime(), PreparationJob{.slot = slot, .model_changed = changed, .finished = finished});
    });
  }
};

TEST_F(StateAheadTest, AStateMadeAheadServesOnlyTheNextRunOfItsModel) {
  struct Case {
    const char* name;
    std::function<void()> before_preparing;
    std::function<void()> before_the_run;
    int made_ahead;
    bool next_run_takes_it;
  };
  const Case cases[] = {
      {"the model is loaded", {}, {}, 1, true},
      {"the model changes before the run", {}, [&] { changed->store(true); }, 1, false},
      {"a model change is pending", [&] { changed->store(true); }, {}, 0, false},
      {"no model is loaded", [&] { **slot->lock() = nullptr; }, {}, 0, false},
      {"the library cannot make one", [&] { rig.library->script.state_fails = true; },
       [&] { rig.library->script.state_fails = false; }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.library->calls = FakeCalls{};
    slot = make_whisper_context_slot();
    changed = make_model_changed_flag();
    ASSERT_TRUE(transcribe());
    int first_model = rig.library->calls.run_models.back();
    if (c.before_preparing) c.before_preparing();
    prepare();
    EXPECT_EQ(rig.library->calls.states_made, 1 + c.made_ahead);
    EXPECT_EQ(prepared->waiting(), c.made_ahead == 1);
    if (c.before_the_run) c.before_the_run();

    int made_before_the_run = rig.library->calls.states_made;
    ASSERT_TRUE(transcribe());
    EXPECT_EQ(rig.library->calls.states_made == made_before_the_run, c.next_run_takes_it);
    EXPECT_FALSE(prepared->waiting());
    if (c.name == std::string("the model changes before the run")) {
      EXPECT_EQ(rig.library->calls.run_models.back(), first_model + 1);
    }
    // One state per run: the run after makes its own again.
    ASSERT_TRUE(transcribe());
    const auto& used = rig.library->calls.run_states;
    EXPECT_EQ(std::set<int>(used.begin(), used.end()).size(), used.size());
  }
}

TEST_F(StateAheadTest, ARecordingWithoutATranscriptionFreesItsState) {
  ASSERT_TRUE(transcribe());
  prepare();
  ASSERT_TRUE(prepared->waiting());
  on_worker([&](std::function<void()> finished) { spawn_prepared_state_discard(runtime(), finished); });
  EXPECT_FALSE(prepared->waiting());
  ASSERT_TRUE(transcribe());
  EXPECT_EQ(rig.library->calls.run_states.back(), 3);
}

TEST_F(StateAheadTest, TheRunLeavesOutTheProcessorsOtherWorkTookWhileTheUserSpoke) {
  rig.cpu->set_logical_processors(8);
  rig.cpu->set_physical_cores(8);
  struct Case {
    const char* name;
    std::optional<os::CpuTimes> while_speaking;  // nothing: the system reports no times
    int threads;
  };
  const Case cases[] = {
      {"no times from the system", std::nullopt, 8},  // first: the sim reports times once given some
      {"a quiet machine", os::CpuTimes{8, 800}, 8},
      {"one processor's worth of other work", os::CpuTimes{100, 800}, 6},
      {"three processors' worth", os::CpuTimes{300, 800}, 2},
      {"every processor busy", os::CpuTimes{800, 800}, 1},
      {"no tick between the two readings", os::CpuTimes{0, 0}, 8},
  };
  ASSERT_TRUE(transcribe());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.while_speaking) rig.cpu->add_times({0, 0});
    prepare();
    if (c.while_speaking) rig.cpu->add_times(*c.while_speaking);
    ASSERT_TRUE(transcribe());
    EXPECT_EQ(rig.library->calls.runs.back().n_threads, c.threads);
    // A run without a recording measured before it (a retry, the first one) takes them all.
    rig.cpu->add_times({800, 800});
    ASSERT_TRUE(transcribe());
    EXPECT_EQ(rig.library->calls.runs.back().n_threads, 8);
  }
}

// Three processors' worth of other work: threads whose waits sleep leave out the three
// processors, spinning ones two threads for each.
TEST_F(StateAheadTest, OtherWorkCostsOneThreadPerProcessorItHeldWhenTheEnginesThreadsWaitBySleeping) {
  rig.cpu->set_logical_processors(8);
  rig.cpu->set_physical_cores(8);
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    int threads;
  };
  const Case cases[] = {
      {{}, 2},
      {{{"GOMP_SPINCOUNT", "1000"}}, 5},
      {{{"GOMP_SPINCOUNT", "10"}}, 5},
      {{{"GOMP_SPINCOUNT", "300000"}}, 2},
      {{{"GOMP_SPINCOUNT", "1k"}}, 2},  // read by the runtime as 1000, taken here for a long spin
      {{{"OMP_WAIT_POLICY", "Passive"}}, 5},
      {{{"OMP_WAIT_POLICY", "active"}, {"GOMP_SPINCOUNT", "1000"}}, 2},
  };
  ASSERT_TRUE(transcribe());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    for (const char* name : {"GOMP_SPINCOUNT", "OMP_WAIT_POLICY"}) rig.env->unset(name);
    for (const auto& [name, value] : c.environment) rig.env->set(name, value);
    rig.cpu->add_times({0, 0});
    prepare();
    rig.cpu->add_times({300, 800});
    ASSERT_TRUE(transcribe());
    EXPECT_EQ(rig.library->calls.runs.back().n_threads, c.threads);
    // Every processor held: one thread either way.
    rig.cpu->add_times({0, 0});
    prepare();
    rig.cpu->add_times({800, 800});
    ASSERT_TRUE(transcribe());
    EXPECT_EQ(rig.library->calls.runs.back().n_threads, 1);
  }
}

class WarmupTest : public TranscriptionTest {
 protected:
  void warm_up() {
    model_warmup_thread(rig.runtime(), WarmupJob{.model_path = model_file, .slot = slot, .no_timestamps = true});
  }
};

TEST_F(WarmupTest, LoadsStoresAndRunsOnSilence) {
  rig.cpu->set_physical_cores(5);
  warm_up();
  EXPECT_TRUE(slot_filled());
  ASSERT_EQ(rig.library->calls.runs.size(), 1u);
  const auto& run = rig.library->calls.runs[0];
  EXPECT_TRUE(run.quiet);
  EXPECT_TRUE(run.no_timestamps);
  EXPECT_EQ(run.n_threads, 5);
  EXPECT_EQ(run.language, std::nullopt);
  EXPECT_TRUE(run.prompt_tokens.empty());
  EXPECT_EQ(rig.library->calls.run_samples[0], std::vector<float>(3200, 0.0f));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Whisper backend: Vulkan GPU (flash_attn=false, loaded in "));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Warmup: model loaded in "));
  EXPECT_TRUE(logged_with_prefix(capture.captured(), Level::Info, "Warmup: inference took "));

  warm_up();
  EXPECT_TRUE(capture->contains(Level::Info, "Warmup: model already loaded, skipping"));
  EXPECT_EQ(rig.library->calls.loads.size(), 1u);
  // A transcription uses the warmed-up model.
  ASSERT_TRUE(transcribe());
  EXPECT_EQ(rig.library->calls.loads.size(), 1u);
}

TEST_F(WarmupTest, KeepsTheModelATranscriptionLoadedMeanwhile) {
  FakeLibrary other;
  auto theirs = other.load("theirs.bin", {});
  rig.library->script.during_load = [&] { **slot->lock() = theirs; };
  warm_up();
  EXPECT_EQ(slot->lock_ignoring_poison()->get(), theirs.get());
  EXPECT_TRUE(rig.library->calls.runs.empty());
  EXPECT_EQ(other.calls.runs.size(), 1u);
}

TEST_F(WarmupTest, FailuresAreOnlyLogged) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Level level;
    std::string logged;
    bool filled;
  };
  const Case cases[] = {
      {"load fails", [&] { rig.library->script.load_results = {false, false}; }, Level::Error,
       "Warmup: model load failed: Failed to load model after GPU fallback: " + no_context, false},
      {"poisoned slot", [&] { poison(*slot); }, Level::Error,
       "Warmup: failed to lock whisper context: poisoned lock: another task failed inside", false},
      {"no state", [&] { rig.library->script.state_fails = true; }, Level::Warn,
       "Warmup: failed to create state: " + no_context, true},
      {"inference fails", [&] { rig.library->script.run_code = -1; }, Level::Warn,
       "Warmup: inference failed: Failed to calculate the spectrogram for some reason.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.library->script = FakeScript{};
    slot = make_whisper_context_slot();
    capture->clear();
    c.arrange();
    warm_up();
    EXPECT_TRUE(capture->contains(c.level, c.logged));
    EXPECT_EQ(slot_filled(), c.filled);
  }
}

}  // namespace
}  // namespace velloran::core::whisper::testing

namespace velloran::core::whisper::testing {
namespace {

// The threads that load a model belong to the runtime: once its last copy is gone, none of them
// still runs, even one caught in a slow load.
TEST_F(TranscriptionTest, TheLastCopyOfTheRuntimeJoinsTheThreadsItStarted) {
  struct Case {
    const char* name;
    bool worker;
    std::function<void(const RecognitionRuntime&, const WarmupJob&, TranscriptionJob)> start;
  };
  const Case cases[] = {
      {"warm-up", false, [](const RecognitionRuntime& r, const WarmupJob& w, TranscriptionJob) { spawn_model_warmup(r, w); }},
      {"transcription on the worker", true,
       [](const RecognitionRuntime& r, const WarmupJob&, TranscriptionJob t) { spawn_transcription(r, std::move(t)); }},
      {"transcription without a worker", false,
       [](const RecognitionRuntime& r, const WarmupJob&, TranscriptionJob t) { spawn_transcription(r, std::move(t)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loading = std::make_shared<std::promise<pid_t>>();
    auto loader = loading->get_future();
    auto loaded = std::make_shared<std::atomic<bool>>(false);
    rig.library->script.during_load = [loading, loaded] {
      loading->set_value(::gettid());
      // Long enough to be still loading when the runtime goes.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      loaded->store(true);
    };
    auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
    auto fresh_slot = make_whisper_context_slot();
    {
      RecognitionRuntime runtime = rig.runtime();
      if (c.worker) runtime.worker = std::make_shared<RecognitionWorker>();
      c.start(runtime, WarmupJob{.model_path = model_file, .slot = fresh_slot},
              TranscriptionJob{.result = std::move(sender),
                               .samples = std::vector<float>(3200, 0.1f),
                               .slot = fresh_slot,
                               .model_changed = changed});
      ASSERT_EQ(loader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    // Joined: its load had ended when the runtime went, and the kernel lets the thread go soon after.
    EXPECT_TRUE(loaded->load()) << "the runtime went while its thread still loaded";
    EXPECT_TRUE(fixtures::threads_leave({loader.get()}));
    rig.library->script.during_load = {};
  }
}

}  // namespace
}  // namespace velloran::core::whisper::testing
