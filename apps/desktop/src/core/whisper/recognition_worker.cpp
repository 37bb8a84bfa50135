#include "core/whisper/recognition_worker.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <system_error>
#include <thread>
#include <utility>

namespace velloran::core::whisper {

Expected<void, std::string> RecognitionWorker::post(Task task) {
  std::lock_guard lock(mutex_);
  if (!tasks_) {
    auto [sender, receiver] = support::Channel<Task>::create();
    try {
      // The thread owns only the receiving end: it drains what is queued and ends once the
      // worker is gone.
      std::thread([receiver = std::move(receiver)] {
        while (auto next = receiver.recv()) {
          (*next)();
          next = std::unexpected(support::RecvError{});
          // A transcription frees a whisper state of many megabytes; hand the pages back
          // instead of keeping them resident until the next dictation.
#if defined(__GLIBC__)
          ::malloc_trim(0);
#endif
        }
      }).detach();
    } catch (const std::system_error& e) {
      return std::unexpected(std::string(e.what()));
    }
    tasks_.emplace(std::move(sender));
  }
  if (!tasks_->send(std::move(task))) return std::unexpected(std::string("recognition worker has stopped"));
  return {};
}

}  // namespace velloran::core::whisper
