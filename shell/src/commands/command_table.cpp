#include "commands/command_table.h"

#include <fmt/format.h>

#include <array>

#include "commands/content_commands.h"
#include "commands/model_commands.h"
#include "commands/model_download.h"
#include "commands/running_settings.h"
#include "commands/settings_commands.h"
#include "commands/small_commands.h"
#include "commands/update_commands.h"
#include "hotkey/binding_commands.h"
#include "hotkey/mode_commands.h"
#include "notifications/notifications.h"
#include "logging/log_commands.h"
#include "logging/support_message.h"
#include "support/expected.h"
#include "ui_bridge/ui_bridge.h"

namespace velloran::commands {

namespace {

using framework::Answer;
using framework::Json;
using K = InputKind;

constexpr DeclaredInput kApp{K::App, "app"};
constexpr DeclaredInput kCoordinator{K::CoordinatorState, "coordinatorState"};
constexpr DeclaredInput kEventBus{K::EventBusState, "eventBusState"};

// Input lists shared by several commands.
constexpr std::array<DeclaredInput, 0> kNone{};
constexpr std::array<DeclaredInput, 1> kAppOnly{kApp};
constexpr std::array<DeclaredInput, 1> kCoordinatorOnly{kCoordinator};
constexpr std::array<DeclaredInput, 3> kWordInputs{kCoordinator, kApp, DeclaredInput{K::Text, "word"}};
constexpr std::array<DeclaredInput, 1> kPathInputs{DeclaredInput{K::Text, "path"}};

constexpr std::array<DeclaredInput, 2> kGetHistory{DeclaredInput{K::OptionalUnsigned, "limit"},
                                               DeclaredInput{K::OptionalUnsigned, "offset"}};
constexpr std::array<DeclaredInput, 3> kUpdateCustomWords{kCoordinator, kApp, DeclaredInput{K::TextList, "words"}};
constexpr std::array<DeclaredInput, 2> kSetSelectedModel{kCoordinator, DeclaredInput{K::Text, "model"}};
constexpr std::array<DeclaredInput, 2> kGetModelPath{kApp, DeclaredInput{K::Text, "modelId"}};
constexpr std::array<DeclaredInput, 4> kDownloadModel{kApp, DeclaredInput{K::Text, "modelId"}, DeclaredInput{K::Text, "url"},
                                                  DeclaredInput{K::Text, "filename"}};
constexpr std::array<DeclaredInput, 3> kSaveSettings{kCoordinator, kApp, DeclaredInput{K::SettingsRecord, "settings"}};
constexpr std::array<DeclaredInput, 4> kUpdateSetting{kCoordinator, kApp, DeclaredInput{K::Text, "key"},
                                                  DeclaredInput{K::AnyJson, "value"}};
constexpr std::array<DeclaredInput, 2> kSetAutopaste{kCoordinator, DeclaredInput{K::Boolean, "value"}};
constexpr std::array<DeclaredInput, 2> kDebugSetAvailableUpdate{kApp, DeclaredInput{K::OptionalText, "version"}};
constexpr std::array<DeclaredInput, 2> kChangeBinding{kApp, DeclaredInput{K::Text, "newBinding"}};
constexpr std::array<DeclaredInput, 2> kChangeRecordingMode{kApp, DeclaredInput{K::Text, "mode"}};
constexpr std::array<DeclaredInput, 2> kTriggerHotkeyFallback{kApp, DeclaredInput{K::Text, "phase"}};
constexpr std::array<DeclaredInput, 3> kUpdateGlobalHotkey{kApp, DeclaredInput{K::Text, "newHotkey"}, kEventBus};
constexpr std::array<DeclaredInput, 4> kEmitNotification{kApp, DeclaredInput{K::Text, "level"}, DeclaredInput{K::Text, "title"},
                                                     DeclaredInput{K::Text, "message"}};
constexpr std::array<DeclaredInput, 4> kEmitCriticalError{kApp, DeclaredInput{K::Text, "title"}, DeclaredInput{K::Text, "message"},
                                                      DeclaredInput{K::OptionalText, "details"}};
constexpr std::array<DeclaredInput, 2> kDebugSetMissingPermissions{kApp, DeclaredInput{K::TextList, "missing"}};

template <typename T>
Answer text_answer(logging::TextResult<T> result) {
  if (!result) return forward_error(std::move(result));
  if constexpr (std::is_void_v<T>)
    return Json(nullptr);
  else
    return Json(std::move(*result));
}

Answer null_answer(Expected<void, std::string> result) {
  if (!result) return forward_error(std::move(result));
  return Json(nullptr);
}

// The binding commands reach the coordinator through the application's managed state.
template <typename Body>
Answer with_coordinator(Inputs& inputs, Body body) {
  auto state = inputs.app(0)->state<shell::coordinator::CoordinatorState>();
  if (!state) return std::unexpected(std::string("Coordinator state not available"));
  return body(*state);
}

Answer binding_answer(Expected<commands::hotkey::BindingChangeResult, std::string> result) {
  if (!result) return forward_error(std::move(result));
  return Json(commands::hotkey::to_json(*result));
}

logging::LogFiles log_files(const CommandServices& services) {
  return logging::LogFiles(services.app_data_dir, *services.clock);
}

constexpr CommandRow row(CommandId id, std::span<const DeclaredInput> inputs, CommandBody body,
                         RunsOn runs_on = RunsOn::Main) {
  return CommandRow{id, inputs, body, runs_on};
}

constexpr auto kTask = RunsOn::Task;
constexpr auto kInTurn = RunsOn::CoordinatorTurn;

using C = CommandId;

constexpr std::array<CommandRow, kCommandCount> kRows{{
    row(C::get_history, kGetHistory,
        [](Inputs& in, const BodyContext& c) {
          using Count = std::optional<std::uint64_t>;
          return get_history(in.at<Count>(0), in.at<Count>(1), content_places(c.services));
        }),
    row(C::clear_history, kAppOnly,
        [](Inputs& in, const BodyContext& c) { return clear_history(*in.app(0), content_places(c.services)); }),
    row(C::get_custom_words, kCoordinatorOnly, [](Inputs& in, const BodyContext&) { return get_custom_words(in.coordinator(0)); }, kInTurn),
    row(C::add_custom_word, kWordInputs,
        [](Inputs& in, const BodyContext&) { return add_custom_word(in.coordinator(0), *in.app(1), in.text(2)); }, kInTurn),
    row(C::remove_custom_word, kWordInputs,
        [](Inputs& in, const BodyContext&) { return remove_custom_word(in.coordinator(0), *in.app(1), in.text(2)); }, kInTurn),
    row(C::update_custom_words, kUpdateCustomWords,
        [](Inputs& in, const BodyContext&) {
          return update_custom_words(in.coordinator(0), *in.app(1), std::move(in.at<std::vector<std::string>>(2)));
        }, kInTurn),
    row(C::get_available_models, kAppOnly,
        [](Inputs& in, const BodyContext& c) { return get_available_models(*in.app(0), content_places(c.services)); }, kInTurn),
    row(C::get_selected_model, kCoordinatorOnly,
        [](Inputs& in, const BodyContext&) { return get_selected_model(in.coordinator(0)); }, kInTurn),
    row(C::set_selected_model, kSetSelectedModel,
        [](Inputs& in, const BodyContext& c) {
          return set_selected_model(in.coordinator(0), in.text(1), content_places(c.services));
        }, kInTurn),
    row(C::get_model_path, kGetModelPath,
        [](Inputs& in, const BodyContext& c) { return get_model_path(*in.app(0), in.text(1), content_places(c.services)); }, kInTurn),
    row(C::download_model, kDownloadModel,
        [](Inputs& in, const BodyContext& c) {
          const ModelDownloadContext context{
              content_places(c.services), c.services.model_downloads,
              ModelDownloadSettings{c.services.clock, c.services.download_ca_file, c.services.download_stall_limit,
                                    c.services.download_low_speed, c.services.model_catalogue_url,
                                    c.services.other_model_size_limit}};
          return download_model(in.app(0), in.text(1), in.text(2), in.text(3), context);
        },
        kTask),
    row(C::get_settings, kCoordinatorOnly, [](Inputs& in, const BodyContext&) { return get_settings(in.coordinator(0)); }, kInTurn),
    row(C::save_settings, kSaveSettings,
        [](Inputs& in, const BodyContext&) {
          return save_settings(in.coordinator(0), *in.app(1), std::move(in.at<settings::AppSettings>(2)));
        }, kInTurn),
    row(C::update_setting, kUpdateSetting,
        [](Inputs& in, const BodyContext& c) {
          return update_setting(in.coordinator(0), *in.app(1), in.text(2), in.at<Json>(3), c.services.startup_entry);
        }, kInTurn),
    row(C::set_autopaste, kSetAutopaste,
        [](Inputs& in, const BodyContext&) { return set_autopaste(in.coordinator(0), in.at<bool>(1)); }, kInTurn),
    row(C::get_available_update, kNone, [](Inputs&, const BodyContext&) { return get_available_update(); }),
    row(C::clear_available_update, kAppOnly,
        [](Inputs& in, const BodyContext& c) { return clear_available_update(in.app(0), c.services.updates); }),
    row(C::check_for_updates_now, kAppOnly,
        [](Inputs& in, const BodyContext& c) { return check_for_updates_now(in.app(0), c.services.updates); }, kTask),
    row(C::debug_set_available_update, kDebugSetAvailableUpdate,
        [](Inputs&, const BodyContext&) { return debug_set_available_update(); }),
    row(C::change_binding, kChangeBinding,
        [](Inputs& in, const BodyContext&) {
          return with_coordinator(in, [&](shell::coordinator::CoordinatorState& s) {
            return binding_answer(commands::hotkey::change_binding(s, in.text(1)));
          });
        }, kInTurn),
    row(C::reset_binding, kAppOnly,
        [](Inputs& in, const BodyContext&) {
          return with_coordinator(in, [](shell::coordinator::CoordinatorState& s) { return binding_answer(commands::hotkey::reset_binding(s)); });
        }, kInTurn),
    row(C::suspend_binding, kAppOnly,
        [](Inputs& in, const BodyContext&) {
          return with_coordinator(in, [](shell::coordinator::CoordinatorState& s) { return null_answer(commands::hotkey::suspend_binding(s)); });
        }, kInTurn),
    row(C::resume_binding, kAppOnly,
        [](Inputs& in, const BodyContext&) {
          return with_coordinator(in, [](shell::coordinator::CoordinatorState& s) { return null_answer(commands::hotkey::resume_binding(s)); });
        }, kInTurn),
    row(C::change_recording_mode, kChangeRecordingMode,
        [](Inputs& in, const BodyContext&) {
          return with_coordinator(in, [&](shell::coordinator::CoordinatorState& s) {
            return null_answer(commands::hotkey::change_recording_mode(s, in.text(1)));
          });
        }, kInTurn),
    row(C::trigger_hotkey_fallback, kTriggerHotkeyFallback,
        [](Inputs& in, const BodyContext&) {
          return with_coordinator(in, [&](shell::coordinator::CoordinatorState& s) {
            return null_answer(commands::hotkey::trigger_hotkey_fallback(s, in.text(1)));
          });
        }, kInTurn),
    row(C::update_global_hotkey, kUpdateGlobalHotkey, [](Inputs&, const BodyContext&) { return nothing_to_do(); }),
    row(C::emit_notification, kEmitNotification,
        [](Inputs& in, const BodyContext&) {
          return null_answer(shell::notifications::emit_notification(in.app(0), in.text(1), std::move(in.text(2)),
                                                               std::move(in.text(3))));
        }),
    row(C::emit_critical_error, kEmitCriticalError,
        [](Inputs& in, const BodyContext&) {
          shell::notifications::emit_critical_error(in.app(0), std::move(in.text(1)), std::move(in.text(2)),
                                             std::move(in.at<std::optional<std::string>>(3)));
          return Answer(Json(nullptr));
        }),
    row(C::hide_overlay, kNone, [](Inputs&, const BodyContext&) { return null_answer(shell::ui_bridge::hide_overlay()); }),
    row(C::get_app_version, kAppOnly, [](Inputs& in, const BodyContext&) { return get_app_version(*in.app(0)); }),
    row(C::get_platform, kNone, [](Inputs&, const BodyContext&) { return get_platform(); }),
    row(C::get_portable_mode, kNone, [](Inputs&, const BodyContext& c) { return get_portable_mode(c.services); }),
    row(C::get_runtime_state, kCoordinatorOnly,
        [](Inputs& in, const BodyContext&) { return get_runtime_state(in.coordinator(0)); }, kInTurn),
    // Takes the coordinator as the others do, without locking it.
    row(C::get_autostart_enabled, kCoordinatorOnly,
        [](Inputs&, const BodyContext& c) { return get_autostart_enabled(c.services); }),
    row(C::list_microphones, kNone, [](Inputs&, const BodyContext& c) { return list_microphones(c.services); }),
    row(C::list_output_devices, kNone, [](Inputs&, const BodyContext& c) { return list_microphones(c.services); }),
    row(C::check_permissions, kAppOnly, [](Inputs&, const BodyContext&) { return check_permissions(); }),
    row(C::request_microphone_permission, kAppOnly, [](Inputs&, const BodyContext&) { return nothing_to_do(); }),
    row(C::request_accessibility_permission, kAppOnly, [](Inputs&, const BodyContext&) { return nothing_to_do(); }),
    row(C::open_microphone_preferences, kNone, [](Inputs&, const BodyContext&) { return nothing_to_do(); }),
    row(C::open_accessibility_preferences, kNone, [](Inputs&, const BodyContext&) { return nothing_to_do(); }),
    row(C::open_applications_folder, kNone, [](Inputs&, const BodyContext&) { return nothing_to_do(); }),
    row(C::cancel_recording, kCoordinatorOnly,
        [](Inputs& in, const BodyContext&) { return cancel_recording(in.coordinator(0)); }, kInTurn),
    row(C::debug_set_missing_permissions, kDebugSetMissingPermissions,
        [](Inputs&, const BodyContext&) { return debug_set_missing_permissions(); }),
    row(C::open_settings_file, kNone, [](Inputs&, const BodyContext& c) { return open_settings_file(c.services); }),
    row(C::get_log_file_path, kNone,
        [](Inputs&, const BodyContext& c) { return text_answer(logging::get_log_file_path(log_files(c.services))); }),
    row(C::open_log_directory, kNone,
        [](Inputs&, const BodyContext& c) {
          return text_answer(logging::open_log_directory(log_files(c.services), *c.services.facilities.launcher));
        }),
    row(C::export_diagnostics_bundle, kAppOnly,
        [](Inputs& in, const BodyContext& c) {
          return text_answer(c.services.diagnostics->export_diagnostics_bundle(running_settings(*in.app(0))));
        }, kInTurn),
    row(C::prepare_diagnostics_email, kPathInputs,
        [](Inputs& in, const BodyContext& c) {
          logging::SupportMessageContext message{c.services.app_data_dir, *c.services.clock,
                                                 *c.services.facilities.launcher, c.services.support_recipient};
          return text_answer(logging::prepare_diagnostics_email(in.text(0), message));
        },
        // It watches the mail handler's first moments, which no window may wait for.
        kTask),
    row(C::open_exported_diagnostics_folder, kPathInputs,
        [](Inputs& in, const BodyContext& c) {
          return text_answer(logging::open_exported_diagnostics_folder(in.text(0), c.services.app_data_dir,
                                                                       *c.services.facilities.launcher));
        }),
}};

// The rows are indexed by CommandId.
static_assert([] {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (static_cast<std::size_t>(kRows[i].id) != i) return false;
  return true;
}());

}  // namespace

const CommandRow& command_row(CommandId id) { return kRows[static_cast<std::size_t>(id)]; }

}  // namespace velloran::commands
