// Building, registering and starting the services.

#include <utility>

#include "bus/registry.h"
#include "core/coordinator/app_state.h"
#include "core/coordinator/coordinator.h"
#include "core/coordinator/coordinator_audio.h"
#include "core/coordinator/coordinator_environment.h"
#include "core/coordinator/held_recording.h"
#include "core/log_targets.h"
#include "core/ui_callback.h"
#include "managers/audio_storage.h"
#include "managers/failsafe.h"
#include "managers/history/history_manager.h"
#include "notifications.h"
#include "platform/windows/context.h"
#include "platform/windows/input_hooks_service.h"
#include "services/clipboard.h"
#include "services/context_service.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "support/log.h"
#include "support/recognition_audio.h"

namespace velloran::core::coordinator {

namespace {
constexpr std::string_view kTarget = kCoordinatorLogTarget;
constexpr auto kContextCacheAge = std::chrono::milliseconds(100);
constexpr std::size_t kFailsafeCapacity = 3;
}  // namespace

AppResult<void> ApplicationCoordinator::initialize() {
  log::info(kTarget, "Initializing ApplicationCoordinator services");
  const settings::AppSettings settings = state_->get_settings();
  auto registry = bus::lock_registry(*registry_);
  if (!registry) return forward_error(std::move(registry));

  initialize_audio_service(**registry, settings, environment_);
  initialize_clipboard_service(**registry, settings);
  initialize_context_service(**registry, settings);
  // Without a data folder everything goes under the current one.
  auto found = environment_.data_dir();
  const std::filesystem::path data_dir = found ? *found : std::filesystem::path(".");
  initialize_history_manager(**registry, settings, data_dir);
  initialize_file_managers(data_dir);
  initialize_input_hooks(**registry, settings);
  // A recording is on disk before its recognition starts, written by the recognition thread: an
  // engine that ends the process while recognising must not take the audio with it.
  if (auto* audio = (*registry)->get<audio_service::AudioService>()) {
    audio->keep_before_recognition([this]() -> whisper::BeforeRecognition {
      if (!failsafe_) return {};
      held_recording_ = std::make_shared<HeldRecording>(failsafe_);
      return HeldRecording::writer(held_recording_);
    });
  }

  log::info(kTarget, "ApplicationCoordinator initialization complete ({} services registered)", (*registry)->size());
  return {};
}

void ApplicationCoordinator::initialize_clipboard_service(bus::ServiceRegistry& registry,
                                                          const settings::AppSettings& settings) {
  log::debug(kTarget, "Initializing ClipboardService");
  auto service = std::make_unique<services::ClipboardService>(
      settings.auto_paste, services::InsertionDesktop{environment_.desktop.windows, environment_.desktop.synthetic_input,
                                                      environment_.desktop.clipboard, environment_.clock,
                                                      environment_.desktop.primary_selection,
                                                      [] { emit_ui_state(UiState::Copied); }});
  if (auto initialized = service->initialize(settings); !initialized) {
    log::error(kTarget, "Failed to initialize ClipboardService: {}", initialized.error().message());
    return;
  }
  log::info(kTarget, "ClipboardService initialized successfully");
  registry.register_service(std::move(service));
}

void ApplicationCoordinator::initialize_context_service(bus::ServiceRegistry& registry,
                                                        const settings::AppSettings& settings) {
  log::debug(kTarget, "Initializing ContextAwarenessService");
  auto service = std::make_unique<services::ContextAwarenessService>(
      kContextCacheAge, settings.context_awareness_enabled,
      platform::windows::context_source(platform::windows::ContextCapture{
          environment_.desktop.windows, environment_.desktop.automation, environment_.clock}));
  if (auto initialized = service->initialize(settings); !initialized) {
    log::error(kTarget, "Failed to initialize ContextAwarenessService: {}", initialized.error().message());
    return;
  }
  log::info(kTarget, "ContextAwarenessService initialized successfully");
  registry.register_service(std::move(service));
}

void ApplicationCoordinator::initialize_history_manager(bus::ServiceRegistry& registry,
                                                        const settings::AppSettings& settings,
                                                        const std::filesystem::path& data_dir) {
  log::debug(kTarget, "Initializing HistoryManager");
  auto history = managers::history::HistoryManager::with_event_bus(data_dir / settings::kHistoryDbFileName, event_bus_,
                                                                  *environment_.clock);
  // Without a history every dictation goes to the recovery journal only: the user must know.
  auto tell_user = [](const AppError& error) {
    notifications::show_notification_or_log(
        "Error", fmt::format("History is unavailable ({}). Dictations are kept in the recovery journal.", error.message()));
  };
  if (!history) {
    log::error(kTarget, "Failed to create HistoryManager: {}", history.error().message());
    tell_user(history.error());
    return;
  }
  auto service = std::make_unique<managers::history::HistoryManager>(std::move(*history));
  if (auto initialized = service->initialize(settings); !initialized) {
    log::error(kTarget, "Failed to initialize HistoryManager: {}", initialized.error().message());
    tell_user(initialized.error());
    return;
  }
  log::info(kTarget, "HistoryManager initialized successfully");
  // The earlier dictations are no longer in the list: the user must know where they went.
  if (const auto& aside = service->moved_aside())
    notifications::show_notification_or_log(
        "Error", fmt::format("History was damaged and has been moved to {}. A new history was started.", aside->string()));
  registry.register_service(std::move(service));
}

void ApplicationCoordinator::initialize_file_managers(const std::filesystem::path& data_dir) {
  log::debug(kTarget, "Initializing AudioStorageManager");
  const auto audio_root = data_dir / "audio";
  if (auto storage = managers::AudioStorageManager::create(audio_root, *environment_.clock)) {
    log::info(kTarget, "AudioStorageManager initialized at {}", audio_root.string());
    audio_storage_ = std::make_shared<managers::AudioStorageManager>(std::move(*storage));
  } else {
    log::error(kTarget, "Failed to initialize AudioStorageManager: {}. Audio will not be saved.",
               storage.error().message());
  }

  log::debug(kTarget, "Initializing FailsafeManager");
  const auto failsafe_folder = data_dir / "failsafe";
  if (auto ring = managers::FailsafeManager::create(failsafe_folder, kFailsafeCapacity, *environment_.clock)) {
    log::info(kTarget, "FailsafeManager initialized at {} with capacity {}", failsafe_folder.string(), kFailsafeCapacity);
    failsafe_ = std::move(*ring);
  } else {
    log::error(kTarget, "Failed to initialize FailsafeManager: {}. Failsafe backup disabled.", ring.error().message());
  }
}

void ApplicationCoordinator::initialize_input_hooks(bus::ServiceRegistry& registry, const settings::AppSettings& settings) {
  log::debug(kTarget, "Initializing InputHookServiceWindows");
  if (!environment_.desktop.keyboard) {
    log::error(kTarget, "Failed to create InputHookServiceWindows: {}", "no keyboard hook facility");
    return;
  }
  auto service = platform::windows::InputHookServiceWindows::create(*event_bus_, environment_.desktop.keyboard,
                                                                    *environment_.clock,
                                                                    environment_.input_hooks);
  if (!service) {
    log::error(kTarget, "Failed to create InputHookServiceWindows: {}", service.error().message());
    return;
  }
  // The service's initialize logs its own line and applies the settings to the manager.
  if (auto initialized = (*service)->initialize(settings); !initialized) {
    log::error(kTarget, "Failed to initialize InputHookServiceWindows: {}", initialized.error().message());
    return;
  }
  log::info(kTarget, "InputHookServiceWindows initialized successfully");
  registry.register_service(std::move(*service));
}

AppResult<void> ApplicationCoordinator::start_services() {
  log::info(kTarget, "Starting all registered services");
  auto registry = bus::lock_registry(*registry_);
  if (!registry) return forward_error(std::move(registry));
  (*registry)->for_each([](bus::Service& service) {
    if (auto started = service.start(); !started)
      log::error(kTarget, "Service {} failed to start: {}", service.name(), started.error().message());
    else if (service.is_coming_up())
      log::info(kTarget, "Service {} is still starting; it is taken into use once it is ready", service.name());
    else
      log::info(kTarget, "Service {} started successfully", service.name());
  });
  log::info(kTarget, "All services started");
  return {};
}

}  // namespace velloran::core::coordinator
