#pragma once
// The owner of the dictation machinery: the application state, the service registry, the event
// bus, the two file managers the persistence jobs write through, the persistence worker, the
// insertion lock of its paste threads and the context captured for the current dictation. The
// shell builds it once (create, initialize, start_services) and then uses it under one lock;
// every operation below runs with that lock held. Worker threads never take it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bus/app_event.h"
#include "bus/event_channel.h"
#include "bus/shared_registry.h"
#include "core/coordinator/insertion_lock.h"
#include "errors.h"
#include "services/window_context.h"
#include "support/owned_threads.h"

// Declared only: what the coordinator holds by pointer, and what it is built from
// (core/coordinator/coordinator_environment.h), which only its builders need: a change to one
// of them does not rebuild every file that includes this one.
namespace velloran::settings {
struct AppSettings;
}  // namespace velloran::settings

namespace velloran::managers {
class AudioStorageManager;
class FailsafeManager;
}  // namespace velloran::managers

namespace velloran::notifications {
class ToastQueue;
}  // namespace velloran::notifications

namespace velloran::bus {
class EventBus;
}  // namespace velloran::bus

namespace velloran::core::coordinator {

class AppState;
class HeldRecording;
struct CoordinatorEnvironment;
struct PersistenceWorker;

class ApplicationCoordinator {
 public:
  // Starts the persistence worker. Fails only when the environment lacks the data folder, the
  // settings store, the audio-service builder or a clock.
  static AppResult<std::unique_ptr<ApplicationCoordinator>> create(settings::AppSettings settings,
                                                                   std::shared_ptr<bus::EventBus> event_bus,
                                                                   CoordinatorEnvironment environment);
  // Runs shutdown().
  ~ApplicationCoordinator();
  ApplicationCoordinator(const ApplicationCoordinator&) = delete;
  ApplicationCoordinator& operator=(const ApplicationCoordinator&) = delete;

  // Restores a system volume still lowered for a recording, tells the paste threads to press no
  // more keys, waits for an insertion in progress and joins the paste threads, flushes the persistence queue, stops the worker and joins it,
  // the first time only. No service is stopped.
  void shutdown();

  // Builds and registers the services; one that fails is left out. Fails only on a poisoned
  // registry lock.
  AppResult<void> initialize();
  // Starts every registered service; one that fails to start stays registered.
  AppResult<void> start_services();

  settings::AppSettings get_settings() const;
  // Stores and saves the record, applies it to every service and announces SettingsChanged.
  AppResult<void> update_settings(settings::AppSettings settings);

  // The user chose a model (the same one or another): a model held back because it ended the
  // program is offered again.
  void model_chosen();

  // One event-loop step: true to go on, false once the bus is gone.
  AppResult<bool> process_next_event();
  // What process_next_event receives from; an idle consumer waits on it without the coordinator lock.
  const bus::SharedEventReceiver& event_receiver() const;
  AppResult<void> handle_event(bus::AppEvent event);

  AppResult<void> start_recording();
  AppResult<void> stop_recording();

  // The text as it is inserted and stored: cleaned when post-processing is switched on.
  static std::string postprocess_text(const std::string& text, const settings::AppSettings& settings);
  // Restores system audio left lowered; run on the way out of every stop.
  void ensure_audio_restored();

  const std::shared_ptr<AppState>& state() const { return state_; }
  const bus::SharedRegistry& registry() const { return registry_; }
  const std::optional<services::WindowContext>& recording_context() const { return recording_context_; }
  bool has_audio_storage() const { return audio_storage_ != nullptr; }
  bool has_failsafe() const { return failsafe_ != nullptr; }

 private:
  ApplicationCoordinator(settings::AppSettings settings, std::shared_ptr<bus::EventBus> event_bus,
                         CoordinatorEnvironment environment);

  void initialize_clipboard_service(bus::ServiceRegistry& registry, const settings::AppSettings& settings);
  void initialize_context_service(bus::ServiceRegistry& registry, const settings::AppSettings& settings);
  void initialize_history_manager(bus::ServiceRegistry& registry, const settings::AppSettings& settings,
                                  const std::filesystem::path& data_dir);
  void initialize_file_managers(const std::filesystem::path& data_dir);
  void initialize_input_hooks(bus::ServiceRegistry& registry, const settings::AppSettings& settings);

  // A failed send is logged at warn level as the prefix followed by the error.
  void send_or_warn(bus::AppEvent event, std::string_view failure_prefix) const;

  // Empties the recording context and, when the setting asks for it, fills it from the
  // foreground window.
  void capture_recording_context(bus::ServiceRegistry& services, const settings::AppSettings& settings);

  // One stop of one dictation, from the capture to idle.
  friend class StopWorkflow;

  std::shared_ptr<AppState> state_;
  bus::SharedRegistry registry_;
  std::shared_ptr<bus::EventBus> event_bus_;
  std::shared_ptr<managers::AudioStorageManager> audio_storage_;
  std::shared_ptr<managers::FailsafeManager> failsafe_;
  // The recording the current stop holds on disk while it is recognised (coordinator thread only).
  std::shared_ptr<HeldRecording> held_recording_;
  // Never null; empty until create starts the worker.
  std::unique_ptr<PersistenceWorker> persistence_;
  InsertionLock insertion_ = std::make_shared<Insertions>();
  bool shut_down_ = false;
  std::optional<services::WindowContext> recording_context_;
  // On the heap, so that this header need not include what the environment is made of; the
  // reference keeps every use a plain member access.
  std::unique_ptr<CoordinatorEnvironment> owned_environment_;
  CoordinatorEnvironment& environment_;
  // The event loop starts recordings: its toasts must not wait for the notification server.
  std::unique_ptr<notifications::ToastQueue> toasts_;
  // The paste threads, joined by shutdown; last, so they go before anything they use.
  support::OwnedThreads pastes_;
};

}  // namespace velloran::core::coordinator
