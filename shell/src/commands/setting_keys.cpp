#include "commands/setting_keys.h"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "commands/hotkey_text.h"
#include "support/log_value.h"
#include "support/unicode_case.h"
#include "support/utf8.h"

namespace velloran::commands {

namespace {

using framework::Json;
using settings::AppSettings;
using Result = Expected<void, std::string>;

// JSON kinds a key takes.
enum Kinds : unsigned {
  kNull = 1u << 0,
  kBoolean = 1u << 1,
  kString = 1u << 2,
  kUnsigned = 1u << 3,  // a non-negative integer without fraction or exponent
  kNumber = 1u << 4,    // any number
  kObject = 1u << 5,
};

unsigned kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return kNull;
    case Json::value_t::boolean:
      return kBoolean;
    case Json::value_t::string:
      return kString;
    case Json::value_t::number_unsigned:
      return kUnsigned | kNumber;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() >= 0 ? (kUnsigned | kNumber) : kNumber;
    case Json::value_t::number_float:
      return kNumber;
    case Json::value_t::object:
      return kObject;
    default:
      return 0;
  }
}

// A word of an enumerated setting: lower-cased, then compared exactly with its spellings.
template <typename E>
std::optional<E> word_value(const Json& value) {
  return settings::variant_spelled<E>(support::unicode_lower(value.get_ref<const std::string&>()));
}

// The page's value, of any size, is echoed bounded.
Result refused_word(const Json& value, std::string_view refusal) {
  return std::unexpected(fmt::format("{}{}", refusal, support::log_value(value.get_ref<const std::string&>())));
}

template <typename E>
Result set_word(const Json& value, E& field, std::string_view refusal) {
  auto variant = word_value<E>(value);
  if (!variant) return refused_word(value, refusal);
  field = *variant;
  return {};
}

std::optional<std::string> optional_text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

Result set_in_range(const Json& value, double low, double high, float& field, std::string_view refusal) {
  const double number = value.get<double>();
  if (!(number >= low && number <= high)) return std::unexpected(std::string(refusal));
  field = static_cast<float>(number);
  return {};
}

// A custom coordinate: an integer without fraction inside the record's 32-bit range.
std::optional<std::int32_t> coordinate(const Json& object, std::string_view name) {
  auto member = object.find(name);
  if (member == object.end() || !member->is_number_integer()) return std::nullopt;
  if (member->is_number_unsigned()) {
    auto number = member->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  auto number = member->get<std::int64_t>();
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(number);
}

using settings::OverlayPosition;

Result set_overlay_position(const Json& value, AppSettings& record) {
  if (value.is_string()) {
    // A custom place is an object with its point; its word alone names none.
    auto kind = word_value<OverlayPosition::Kind>(value);
    if (!kind || *kind == OverlayPosition::Kind::Custom) return refused_word(value, "Invalid overlay position: ");
    record.overlay_position = OverlayPosition{*kind, 0, 0};
    return {};
  }
  auto x = coordinate(value, "x");
  auto y = coordinate(value, "y");
  if (!x || !y) return std::unexpected(std::string("Invalid custom overlay position format"));
  record.overlay_position = OverlayPosition::custom(*x, *y);
  return {};
}

struct SettingKey {
  std::string_view key;
  unsigned kinds;
  Result (*apply)(const Json& value, AppSettings& record);
};

const std::array<SettingKey, 27> kKeys{{
    {"hotkey", kString,
     [](const Json& v, AppSettings& r) -> Result {
       const auto& text = v.get_ref<const std::string&>();
       if (auto checked = check_hotkey_text(text); !checked) return checked;
       r.hotkey = text;
       return {};
     }},
    {"recording_mode", kString,
     [](const Json& v, AppSettings& r) -> Result {
       // The settings reader's own spellings and folding.
       auto mode = settings::recording_mode_from_string(v.get_ref<const std::string&>());
       if (!mode) return refused_word(v, "Invalid recording mode: ");
       r.recording_mode = *mode;
       return {};
     }},
    {"selected_microphone", kString | kNull,
     [](const Json& v, AppSettings& r) -> Result {
       r.selected_microphone = optional_text(v);
       return {};
     }},
    {"model_path", kString | kNull,
     [](const Json& v, AppSettings& r) -> Result {
       r.model_path = optional_text(v);
       if (r.model_path) {
         const auto file_name = std::filesystem::path(*r.model_path).filename().string();
         if (auto model = settings::whisper_model_from_file_name(file_name)) r.selected_model = *model;
       }
       return {};
     }},
    {"auto_paste", kBoolean, [](const Json& v, AppSettings& r) -> Result { r.auto_paste = v.get<bool>(); return {}; }},
    {"paste_method", kString,
     [](const Json& v, AppSettings& r) { return set_word(v, r.paste_method, "Invalid paste method: "); }},
    {"clipboard_handling", kString,
     [](const Json& v, AppSettings& r) {
       return set_word(v, r.clipboard_handling, "Invalid clipboard handling: ");
     }},
    {"model_unload_timeout", kString,
     [](const Json& v, AppSettings& r) {
       return set_word(v, r.model_unload_timeout, "Invalid model unload timeout: ");
     }},
    {"selected_language", kString,
     [](const Json& v, AppSettings& r) -> Result { r.selected_language = v.get<std::string>(); return {}; }},
    {"audio_feedback", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.audio_feedback = v.get<bool>(); return {}; }},
    {"audio_feedback_volume", kNumber,
     [](const Json& v, AppSettings& r) {
       return set_in_range(v, 0.0, 1.0, r.audio_feedback_volume, "audio_feedback_volume must be between 0.0 and 1.0");
     }},
    {"selected_output_device", kString | kNull,
     [](const Json& v, AppSettings& r) -> Result { r.selected_output_device = optional_text(v); return {}; }},
    {"onboarding_completed", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.onboarding_completed = v.get<bool>(); return {}; }},
    {"autostart", kBoolean, [](const Json& v, AppSettings& r) -> Result { r.autostart = v.get<bool>(); return {}; }},
    {"start_hidden", kBoolean,
     [](const Json& v, AppSettings& r) -> Result {
       r.start_hidden = r.lite_mode = v.get<bool>();
       return {};
     }},
    {"show_overlay", kBoolean, [](const Json& v, AppSettings& r) -> Result { r.show_overlay = v.get<bool>(); return {}; }},
    {"check_updates", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.check_updates = v.get<bool>(); return {}; }},
    {"overlay_position", kString | kObject, set_overlay_position},
    {"history_retention_days", kUnsigned,
     [](const Json& v, AppSettings& r) -> Result {
       const auto days = v.get<std::uint64_t>();
       if (days < 1 || days > 365)
         return std::unexpected(std::string("history_retention_days must be between 1 and 365"));
       r.history_retention_days = static_cast<std::uint32_t>(days);
       return {};
     }},
    {"logging_level", kString,
     [](const Json& v, AppSettings& r) { return set_word(v, r.logging_level, "Invalid logging level: "); }},
    {"hardware_acceleration_mode", kString,
     [](const Json& v, AppSettings& r) {
       return set_word(v, r.hardware_acceleration_mode, "Invalid hardware acceleration mode: ");
     }},
    {"whisper_no_timestamps", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.whisper_no_timestamps = v.get<bool>(); return {}; }},
    {"whisper_metal_flash_attn", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.whisper_metal_flash_attn = v.get<bool>(); return {}; }},
    {"mute_while_recording", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.mute_while_recording = v.get<bool>(); return {}; }},
    {"silence_gate_level", kNumber,
     [](const Json& v, AppSettings& r) {
       return set_in_range(v, 0.0, 100.0, r.silence_gate_level, "silence_gate_level must be between 0 and 100");
     }},
    {"always_on_microphone", kBoolean,
     [](const Json& v, AppSettings& r) -> Result { r.always_on_microphone = v.get<bool>(); return {}; }},
    {"lite_mode", kBoolean,
     [](const Json& v, AppSettings& r) -> Result {
       r.lite_mode = r.start_hidden = v.get<bool>();
       return {};
     }},
}};

}  // namespace

Expected<void, std::string> apply_setting(std::string_view key, const Json& value, AppSettings& record) {
  for (const auto& entry : kKeys) {
    if (entry.key != key) continue;
    if ((kind_of(value) & entry.kinds) == 0) return std::unexpected(fmt::format("Invalid value type for {}", key));
    AppSettings changed = record;
    if (auto applied = entry.apply(value, changed); !applied) return applied;
    record = std::move(changed);
    return {};
  }
  return std::unexpected(fmt::format("Unknown setting key: {}", support::log_value(key)));
}

}  // namespace velloran::commands
