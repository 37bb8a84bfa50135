#include "commands/hotkey/binding_result.h"

namespace velloran::commands::hotkey {

BindingChangeResult BindingChangeResult::applied(std::string hotkey) {
  return {.success = true, .binding = BindingInfo{.current_binding = std::move(hotkey)}, .error = std::nullopt};
}

BindingChangeResult BindingChangeResult::failed(std::string error) {
  return {.success = false, .binding = std::nullopt, .error = std::move(error)};
}

nlohmann::ordered_json to_json(const BindingInfo& info) {
  nlohmann::ordered_json json;
  json["id"] = info.id;
  json["current_binding"] = info.current_binding;
  json["default_binding"] = info.default_binding;
  return json;
}

nlohmann::ordered_json to_json(const BindingChangeResult& result) {
  nlohmann::ordered_json json;
  json["success"] = result.success;
  json["binding"] = result.binding ? to_json(*result.binding) : nlohmann::ordered_json(nullptr);
  json["error"] = result.error ? nlohmann::ordered_json(*result.error) : nlohmann::ordered_json(nullptr);
  return json;
}

}  // namespace velloran::commands::hotkey
