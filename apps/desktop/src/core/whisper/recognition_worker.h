#pragma once
// One long-lived thread that runs the transcriptions one after another. A thread per
// dictation made the allocator keep a fresh arena with a whisper state's worth of memory
// for every dictation; one thread reuses one arena.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "support/channel.h"
#include "support/expected.h"
#include "support/owned_threads.h"

namespace velloran::core::whisper {

class RecognitionWorker {
 public:
  using Task = std::function<void()>;

  RecognitionWorker() = default;
  // Queued tasks still run; joins the thread after the last one. Never dropped from a task:
  // the tasks hold no share of their worker.
  ~RecognitionWorker();
  RecognitionWorker(const RecognitionWorker&) = delete;
  RecognitionWorker& operator=(const RecognitionWorker&) = delete;

  // Queues the task, starting the thread on first use (or again after it could not start).
  // The error is the thread library's text; the task is then not queued.
  Expected<void, std::string> post(Task task);

 private:
  std::mutex mutex_;
  std::optional<support::Channel<Task>::Sender> tasks_;
  support::OwnedThreads thread_;
};

}  // namespace velloran::core::whisper
