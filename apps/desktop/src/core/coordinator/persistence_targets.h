#pragma once
// The real failsafe ring, recording store and history behind the worker's three steps.

#include <memory>

#include "core/coordinator/persistence_job.h"
#include "managers/audio_storage.h"
#include "managers/failsafe.h"
#include "managers/history/history_manager.h"

namespace velloran::core::coordinator {

std::shared_ptr<FailsafeSink> failsafe_target(std::shared_ptr<managers::FailsafeManager> ring);
std::shared_ptr<RecordingStore> recording_target(std::shared_ptr<managers::AudioStorageManager> store);
// Takes a copy that shares the one connection.
std::shared_ptr<HistorySink> history_target(managers::history::HistoryManager history);

}  // namespace velloran::core::coordinator
