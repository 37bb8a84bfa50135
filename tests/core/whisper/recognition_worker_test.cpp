#include "core/whisper/recognition_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/whisper/transcription.h"
#include "rig.h"

namespace velloran::core::whisper::testing {
namespace {

// Counts the jobs each thread has finished: a thread per job would see 1 every time.
thread_local int finished_here = 0;

TEST(RecognitionWorker, TranscriptionsTakeTurnsOnOneLongLivedThread) {
  Rig rig;
  rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  rig.library->script.segments = {"text"};
  auto runtime = rig.runtime();
  runtime.worker = std::make_shared<RecognitionWorker>();
  auto slot = make_whisper_context_slot();
  auto changed = make_model_changed_flag();

  std::vector<support::Channel<TranscriptionResult>::Receiver> receivers;
  auto [count_sender, counts] = support::Channel<int>::create();
  for (int i = 0; i < 3; ++i) {
    auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
    receivers.push_back(std::move(receiver));
    spawn_transcription(runtime, TranscriptionJob{.result = std::move(sender),
                                                  .samples = std::vector<float>(3200, 0.1f),
                                                  .slot = slot,
                                                  .model_changed = changed,
                                                  .finished = [count_sender] { (void)count_sender.send(++finished_here); }});
  }
  // The worker goes before its queue is done: what was queued still answers.
  runtime.worker.reset();
  for (auto& receiver : receivers) EXPECT_EQ(receiver.recv_timeout(std::chrono::seconds(30)), "text");
  for (int expected : {1, 2, 3}) EXPECT_EQ(counts.recv_timeout(std::chrono::seconds(30)), expected);
}

}  // namespace
}  // namespace velloran::core::whisper::testing
