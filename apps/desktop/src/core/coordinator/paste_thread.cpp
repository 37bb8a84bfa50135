#include "core/coordinator/paste_thread.h"

#include <optional>

#include "bus/registry.h"
#include "core/log_targets.h"
#include "core/coordinator/stage_timing.h"
#include "notifications.h"
#include "services/clipboard.h"
#include "support/log.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = kCoordinatorLogTarget;

struct Toast {
  std::string title, message;
};

// The insertion as the clipboard service would make it now, under the registry lock; nothing
// when there is no service to insert through.
std::optional<services::PreparedInsertion> prepare(const PasteRequest& request) {
  auto guard = request.registry->lock();
  if (!guard) {
    log::error(kTarget, "Failed to lock service registry for clipboard operation: {}", guard.error().message());
    return std::nullopt;
  }
  auto* clipboard = (*guard)->get<services::ClipboardService>();
  if (!clipboard) {
    log::warn(kTarget, "ClipboardService not found in registry");
    return std::nullopt;
  }
  return clipboard->prepare(request.text);
}

services::InsertionTurn turn_of(const PasteRequest& request) {
  services::InsertionTurn turn{.restores = request.insertion->restores, .ending = request.insertion->ending};
  if (request.spoken_into) turn.spoken_into = services::InsertionTurn::SpokenInto{*request.spoken_into};
  return turn;
}

// The insertion in its turn, then its restore with no lock held; what the user is to be told afterwards.
std::optional<Toast> insert(const PasteRequest& request, const support::Clock& clock) {
  const auto t_start = clock.steady_now();
  log::info(kTarget, "[stage-timing] inference->paste_start_ms={}", elapsed_ms(clock, request.ready_at));
  auto prepared = prepare(request);
  if (!prepared) return std::nullopt;
  std::optional<AppResult<services::ProcessedTranscription>> outcome;
  {
    const auto in_turn = lock_insertion(request.insertion->lock, "Paste waits for the previous insertion to finish");
    outcome = prepared->run(turn_of(request));
  }
  if (*outcome) {
    (*outcome)->restore.run();
    // The lines print whether the user has to paste by hand.
    const bool copied_only = (*outcome)->outcome == services::PasteOutcome::Copied;
    log::info(kTarget, "Transcription processed successfully: \"{}\" (result: {})", support::log_value(request.text), copied_only);
    log::info(kTarget, "[stage-timing] inference->paste_done_ms={} paste_operation_ms={} paste_result={}",
              elapsed_ms(clock, request.ready_at), elapsed_ms(clock, t_start), copied_only);
    if (copied_only) return Toast{"Copied", "Transcription copied to clipboard"};
    return std::nullopt;
  }
  const std::string error = outcome->error().message();
  log::error(kTarget, "Failed to process transcription: {}", error);
  log::info(kTarget, "[stage-timing] inference->paste_done_ms={} paste_operation_ms={} paste_result=error",
            elapsed_ms(clock, request.ready_at), elapsed_ms(clock, t_start));
  return Toast{"Error", fmt::format("Insert failed: {}", error)};
}

}  // namespace

void paste_thread(PasteRequest request, const support::Clock& clock) {
  // Shown once the registry and the insertion lock are free again: the next dictation's start
  // and its paste take them and must not wait for a notification server that is slow or does
  // not answer.
  if (auto toast = insert(request, clock)) notifications::show_notification_or_log(toast->title, toast->message);
}

bool spawn_paste_thread(support::OwnedThreads& owner, PasteRequest request, const support::Clock& clock) {
  auto started = owner.start([request = std::move(request), &clock]() mutable { paste_thread(std::move(request), clock); });
  if (!started) log::error(kTarget, "Failed to start paste thread: {}", started.error());
  return started.has_value();
}

std::unique_lock<InsertionMutex> lock_insertion(InsertionMutex& insertion, std::string_view waiting_line) {
  std::unique_lock lock(insertion, std::try_to_lock);
  if (lock.owns_lock()) return lock;
  log::info(kTarget, "{}", waiting_line);
  lock.lock();
  return lock;
}

}  // namespace velloran::core::coordinator
