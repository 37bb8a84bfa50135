#pragma once
// The ducker's lowering, restoring and recovery, run one after another in the order they were
// asked for on a thread of its own: each waits for the sound server's answers, which the start
// and the stop of a recording must not.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/windows/audio_mute.h"

namespace velloran::platform::windows {

class DuckingWorker {
 public:
  explicit DuckingWorker(std::unique_ptr<AudioDucker> ducker);
  // Runs what is still queued, then joins the thread.
  ~DuckingWorker();
  DuckingWorker(const DuckingWorker&) = delete;
  DuckingWorker& operator=(const DuckingWorker&) = delete;

  void duck();
  // Undoes the lowering in force when it runs, one queued before it included.
  void restore();
  // AudioDucker::startup_recovery, once everything queued before it has run.
  void recover();
  // Lowered, or to be lowered by what is queued: what a restore asked for now undoes. Never
  // waits for the sound server.
  bool lowered() const;
  // Waits until everything asked for so far has run; false when the limit passed first.
  bool wait_until_done(std::chrono::milliseconds limit) const;

 private:
  enum class Job { Duck, Restore, Recover };
  void queue(Job job);
  void run();

  std::unique_ptr<AudioDucker> ducker_;  // the worker's alone once it runs
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool lowered_ = false;
  bool ending_ = false;
  std::thread thread_;  // last: it uses everything above
};

}  // namespace velloran::platform::windows
