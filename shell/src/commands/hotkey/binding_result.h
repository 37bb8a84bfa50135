#pragma once
// What the binding commands answer the pages about the main hotkey.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "settings/app_settings.h"

namespace velloran::commands::hotkey {

inline constexpr std::string_view DEFAULT_HOTKEY = settings::kDefaultHotkey;
inline constexpr std::string_view MAIN_BINDING_ID = "main";

struct BindingInfo {
  std::string id{MAIN_BINDING_ID};
  std::string current_binding;
  std::string default_binding{DEFAULT_HOTKEY};
};

// Either a binding and no error, or an error and no binding; all three keys are always written.
struct BindingChangeResult {
  bool success = false;
  std::optional<BindingInfo> binding;
  std::optional<std::string> error;

  static BindingChangeResult applied(std::string hotkey);
  static BindingChangeResult failed(std::string error);
};

nlohmann::ordered_json to_json(const BindingInfo& info);
nlohmann::ordered_json to_json(const BindingChangeResult& result);

}  // namespace velloran::commands::hotkey
