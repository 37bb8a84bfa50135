#pragma once
// What the recognition threads need besides their own record.

#include <memory>

#include "core/whisper/backend_status.h"
#include "core/whisper/language_notice.h"
#include "core/whisper/library.h"
#include "core/whisper/model_marker.h"
#include "core/whisper/model_path.h"
#include "core/whisper/recognition_worker.h"
#include "os/cpu_topology.h"
#include "os/environment.h"
#include "support/owned_threads.h"

namespace velloran::core::whisper {

class CpuBusyMeter;
class PreparedState;

struct RecognitionRuntime {
  std::shared_ptr<RecognitionLibrary> library;
  std::shared_ptr<const os::Environment> environment;
  std::shared_ptr<const os::CpuTopology> cpu;
  ModelLocator locator;
  std::shared_ptr<BackendStatusRecorder> status;  // null: no status file is kept
  std::shared_ptr<ModelMarker> marker;            // null: no model is noted while in use
  // Where transcriptions run; null: a thread of its own for each.
  std::shared_ptr<RecognitionWorker> worker;
  // The warm-up threads and those of transcriptions without a worker, joined when the last
  // copy of the runtime that shares them goes. The copies a task holds share neither this nor
  // the worker (task_share), so no thread ever joins itself.
  std::shared_ptr<support::OwnedThreads> threads = std::make_shared<support::OwnedThreads>();
  // The state the next run takes, made on the worker while recording; null (or no worker):
  // each run makes its own when it starts.
  std::shared_ptr<PreparedState> prepared;
  // Other work beside the recording, measured while the user speaks; null: the run takes
  // every thread the processors allow.
  std::shared_ptr<CpuBusyMeter> busy;
  // The unknown language last told, shared by the copies of this runtime.
  std::shared_ptr<UnknownLanguageNotice> unknown_language = std::make_shared<UnknownLanguageNotice>();
};

// The copy a task takes along: without the worker and the threads, which only their owners hold.
RecognitionRuntime task_share(const RecognitionRuntime& runtime);

}  // namespace velloran::core::whisper
