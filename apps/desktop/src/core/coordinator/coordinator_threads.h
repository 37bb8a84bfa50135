#pragma once
// How the coordinator starts its persistence worker and its paste threads, and where a stop
// tells that it passed a step. The program uses this class as it is; tests derive from it
// (tests/fixtures) to start no worker or to strike between two steps.

#include "core/coordinator/coordinator_persistence.h"
#include "core/coordinator/paste_thread.h"
#include "support/clock.h"
#include "support/owned_threads.h"

namespace velloran::core::coordinator {

// Points between the steps of a stop where a fault can strike.
enum class StopStep {
  Begun,           // nothing done yet
  CaptureStopped,  // the samples are out of the capture, nothing kept yet
};

class CoordinatorThreads {
 public:
  virtual ~CoordinatorThreads() = default;
  // spawn_persistence_worker.
  virtual PersistenceWorker start_persistence(PersistenceEnvironment environment);
  // spawn_paste_thread on the coordinator's paste threads; false when none could be made.
  virtual bool start_paste(support::OwnedThreads& owner, PasteRequest request, const support::Clock& clock);
  // On the event-loop thread as a stop passes each step: a seam for tests to act between the
  // steps; the program's threads do nothing.
  virtual void at_stop_step_for_testing(StopStep step);
};

}  // namespace velloran::core::coordinator
