#include "platform/windows/ducking_worker.h"

#include <utility>

namespace velloran::platform::windows {

DuckingWorker::DuckingWorker(std::unique_ptr<AudioDucker> ducker)
    : ducker_(std::move(ducker)), thread_([this] { run(); }) {}

DuckingWorker::~DuckingWorker() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DuckingWorker::duck() { queue(Job::Duck); }
void DuckingWorker::restore() { queue(Job::Restore); }
void DuckingWorker::recover() { queue(Job::Recover); }

bool DuckingWorker::lowered() const {
  std::lock_guard lock(mutex_);
  return lowered_;
}

bool DuckingWorker::wait_until_done(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return jobs_.empty() && !busy_; });
}

void DuckingWorker::queue(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
    // What the queue ends in, until the last job tells what it came to.
    lowered_ = job == Job::Duck;
  }
  changed_.notify_all();
}

void DuckingWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !jobs_.empty() || ending_; });
    if (jobs_.empty()) return;
    const Job job = jobs_.front();
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    switch (job) {
      case Job::Duck: ducker_->duck(); break;
      case Job::Restore: ducker_->restore(); break;
      case Job::Recover: ducker_->startup_recovery(); break;
    }
    const bool ducked = ducker_->is_ducked();
    lock.lock();
    busy_ = false;
    // A lowering that was skipped or failed, or a restore the server refused.
    if (jobs_.empty()) lowered_ = ducked;
    changed_.notify_all();
  }
}

}  // namespace velloran::platform::windows
