#include "core/whisper/recognition_worker.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <utility>

namespace velloran::core::whisper {

RecognitionWorker::~RecognitionWorker() {
  {
    // The thread drains what is queued and ends once the sending end is gone.
    std::lock_guard lock(mutex_);
    tasks_.reset();
  }
  thread_.join();
}

Expected<void, std::string> RecognitionWorker::post(Task task) {
  std::lock_guard lock(mutex_);
  if (!tasks_) {
    auto [sender, receiver] = support::Channel<Task>::create();
    auto started = thread_.start([receiver = std::move(receiver)] {
      while (auto next = receiver.recv()) {
        (*next)();
        next = std::unexpected(support::RecvError{});
        // A transcription frees a whisper state of many megabytes; hand the pages back
        // instead of keeping them resident until the next dictation.
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
      }
    });
    if (!started) return std::unexpected(started.error());
    tasks_.emplace(std::move(sender));
  }
  if (!tasks_->send(std::move(task))) return std::unexpected(std::string("recognition worker has stopped"));
  return {};
}

}  // namespace velloran::core::whisper
