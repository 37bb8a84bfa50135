#include "core/coordinator/coordinator.h"

#include <chrono>
#include <utility>

#include "bus/event_bus.h"
#include "bus/events.h"
#include "bus/registry.h"
#include "core/audio_service/audio_service.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/coordinator/coordinator_event_helpers.h"
#include "core/coordinator/coordinator_persistence.h"
#include "core/coordinator/event_loop_step.h"
#include "core/coordinator/paste_thread.h"
#include "core/log_targets.h"
#include "settings/app_settings.h"
#include "support/log.h"
#include "toast_queue.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = kCoordinatorLogTarget;

bool is_complete(const CoordinatorEnvironment& environment) {
  return environment.data_dir && environment.settings_store.validate && environment.settings_store.save &&
         environment.make_audio_service && environment.clock && environment.persistence.data_dir &&
         environment.persistence.clock;
}
constexpr auto kEventWait = std::chrono::milliseconds(10);
constexpr auto kVolumeRestoreLimit = std::chrono::seconds(2);
}  // namespace

ApplicationCoordinator::ApplicationCoordinator(settings::AppSettings settings, std::shared_ptr<bus::EventBus> event_bus,
                                               CoordinatorEnvironment environment)
    : state_(std::make_shared<AppState>(std::move(settings), environment.settings_store)),
      registry_(std::make_shared<bus::GuardedRegistry>()),
      event_bus_(std::move(event_bus)),
      persistence_(std::make_unique<PersistenceWorker>()),
      owned_environment_(std::make_unique<CoordinatorEnvironment>(std::move(environment))),
      environment_(*owned_environment_),
      toasts_(std::make_unique<notifications::ToastQueue>()) {}

AppResult<std::unique_ptr<ApplicationCoordinator>> ApplicationCoordinator::create(settings::AppSettings settings,
                                                                                  std::shared_ptr<bus::EventBus> event_bus,
                                                                                  CoordinatorEnvironment environment) {
  log::info(kTarget, "Creating ApplicationCoordinator");
  if (!environment.threads) environment.threads = std::make_shared<CoordinatorThreads>();
  if (!is_complete(environment))
    return std::unexpected(AppError::config("ApplicationCoordinator needs a data folder, a settings store, an audio service builder and clocks"));
  std::unique_ptr<ApplicationCoordinator> coordinator(
      new ApplicationCoordinator(std::move(settings), std::move(event_bus), std::move(environment)));
  log::debug(kTarget, "ApplicationCoordinator created successfully");
  auto& env = coordinator->environment_;
  *coordinator->persistence_ = env.threads->start_persistence(env.persistence);
  return coordinator;
}

ApplicationCoordinator::~ApplicationCoordinator() { shutdown(); }

const bus::SharedEventReceiver& ApplicationCoordinator::event_receiver() const { return event_bus_->receiver(); }

settings::AppSettings ApplicationCoordinator::get_settings() const { return state_->get_settings(); }

void ApplicationCoordinator::shutdown() {
  if (std::exchange(shut_down_, true)) return;
  // An exit during a recording must not leave the system volume lowered.
  if (auto registry = bus::lock_registry(*registry_)) {
    if (auto* audio = (**registry).get<audio_service::AudioService>()) {
      // The restore is queued behind the volume changes of the dictations before; a sound
      // server that does not answer keeps the exit no longer than this, and the snapshot on disk
      // has the next start restore the volume.
      auto& volume = audio->volume();
      const bool lowered = volume.lowered();
      if (lowered) volume.restore();
      if (!volume.wait_until_done(kVolumeRestoreLimit))
        log::warn(kTarget, "The system volume was not restored: the sound server did not answer in time");
      else if (lowered && !volume.lowered())
        log::info(kTarget, "Restored the system volume lowered for the recording");
      // A warm-up or transcription cut short by this exit must not hold its model back next time.
      audio->close_model_marker();
    }
  }
  // A paste still to come leaves its text on the clipboard: the window it was for may be gone,
  // and keys pressed now would land wherever the focus goes next.
  insertion_->ending->store(true);
  // The restore of a paste still running gives the user the clipboard text back before the exit.
  {
    const auto finished = lock_insertion(insertion_->lock, "Shutdown waits for the insertion in progress to finish");
  }
  // Their toast waits a short while at most for the notification server.
  pastes_.join();
  shutdown_persistence_worker(*persistence_, environment_.persistence.reply_timeout);
}

void ApplicationCoordinator::model_chosen() {
  auto registry = bus::lock_registry(*registry_);
  if (!registry) return;
  if (auto* audio = (**registry).get<audio_service::AudioService>()) audio->release_model_hold();
}

AppResult<void> ApplicationCoordinator::update_settings(settings::AppSettings settings) {
  log::info(kTarget, "Updating settings and propagating to services");
  if (auto stored = state_->update_settings(settings); !stored) return stored;
  log::debug(kTarget, "AppState settings updated");
  auto registry = bus::lock_registry(*registry_);
  if (!registry) return forward_error(std::move(registry));
  apply_settings_to_services(**registry, settings, kTarget);
  send_or_warn(bus::event::SettingsChanged{}, "Failed to emit SettingsChanged event: ");
  log::info(kTarget, "Settings propagation complete");
  return {};
}

AppResult<bool> ApplicationCoordinator::process_next_event() {
  auto step = run_event_loop_step(event_bus_->receiver(), kEventWait, [this](bus::AppEvent event) {
    if (auto handled = handle_event(std::move(event)); !handled)
      log::error(kTarget, "Error handling event: {}", handled.error().message());
  });
  if (!step) return forward_error(std::move(step));
  if (*step != EventLoopStep::Disconnected) return true;
  log::info(kTarget, "Event bus disconnected, shutting down");
  flush_persistence_queue(persistence_->sender, "event_bus_disconnected", environment_.persistence.reply_timeout);
  return false;
}

void ApplicationCoordinator::send_or_warn(bus::AppEvent event, std::string_view failure_prefix) const {
  if (auto sent = event_bus_->send_event(std::move(event)); !sent)
    log::warn(kTarget, "{}{}", failure_prefix, sent.error().message());
}

}  // namespace velloran::core::coordinator
