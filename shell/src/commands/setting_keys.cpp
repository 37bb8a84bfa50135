#include "commands/setting_keys.h"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "support/unicode_case.h"
#include "support/utf8.h"

namespace velloran::commands {

namespace {

using framework::Json;
using settings::AppSettings;
using Result = std::expected<void, std::string>;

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
template <typename E, std::size_t N>
std::optional<E> word_value(const Json& value, const std::array<std::pair<std::string_view, E>, N>& spellings) {
  const auto lowered = support::unicode_lower(value.get_ref<const std::string&>());
  for (const auto& [spelling, variant] : spellings)
    if (spelling == lowered) return variant;
  return std::nullopt;
}

template <typename E, std::size_t N>
Result set_word(const Json& value, const std::array<std::pair<std::string_view, E>, N>& spellings, E& field,
                std::string_view refusal) {
  auto variant = word_value(value, spellings);
  if (!variant) return std::unexpected(fmt::format("{}{}", refusal, value.get_ref<const std::string&>()));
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

using settings::ClipboardHandling;
using settings::HardwareAccelerationMode;
using settings::LoggingLevel;
using settings::ModelUnloadTimeout;
using settings::OverlayPosition;
using settings::PasteMethod;

constexpr std::array<std::pair<std::string_view, PasteMethod>, 9> kPasteMethods{{
    {"smart", PasteMethod::Smart},
    {"ctrl_v", PasteMethod::CtrlV},
    {"ctrlv", PasteMethod::CtrlV},
    {"shift_insert", PasteMethod::ShiftInsert},
    {"shiftinsert", PasteMethod::ShiftInsert},
    {"direct", PasteMethod::Direct},
    {"native_injection", PasteMethod::NativeInjection},
    {"nativeinjection", PasteMethod::NativeInjection},
    {"none", PasteMethod::None},
}};
constexpr std::array<std::pair<std::string_view, ClipboardHandling>, 4> kClipboardHandlings{{
    {"dont_modify", ClipboardHandling::DontModify},
    {"dontmodify", ClipboardHandling::DontModify},
    {"copy_to_clipboard", ClipboardHandling::CopyToClipboard},
    {"copytoclipboard", ClipboardHandling::CopyToClipboard},
}};
constexpr std::array<std::pair<std::string_view, ModelUnloadTimeout>, 8> kUnloadTimeouts{{
    {"immediately", ModelUnloadTimeout::Immediately},
    {"one_minute", ModelUnloadTimeout::OneMinute},
    {"oneminute", ModelUnloadTimeout::OneMinute},
    {"five_minutes", ModelUnloadTimeout::FiveMinutes},
    {"fiveminutes", ModelUnloadTimeout::FiveMinutes},
    {"thirty_minutes", ModelUnloadTimeout::ThirtyMinutes},
    {"thirtyminutes", ModelUnloadTimeout::ThirtyMinutes},
    {"never", ModelUnloadTimeout::Never},
}};
constexpr std::array<std::pair<std::string_view, OverlayPosition::Kind>, 3> kOverlayPositions{{
    {"center", OverlayPosition::Kind::Center},
    {"top_center", OverlayPosition::Kind::TopCenter},
    {"bottom_center", OverlayPosition::Kind::BottomCenter},
}};
constexpr std::array<std::pair<std::string_view, LoggingLevel>, 4> kLoggingLevels{{
    {"error", LoggingLevel::Error}, {"warn", LoggingLevel::Warn}, {"info", LoggingLevel::Info}, {"debug", LoggingLevel::Debug}}};
constexpr std::array<std::pair<std::string_view, HardwareAccelerationMode>, 3> kAccelerationModes{{
    {"auto", HardwareAccelerationMode::Auto},
    {"cpu_only", HardwareAccelerationMode::CpuOnly},
    {"cpuonly", HardwareAccelerationMode::CpuOnly},
}};

Result set_overlay_position(const Json& value, AppSettings& record) {
  if (value.is_string()) {
    OverlayPosition::Kind kind{};
    if (auto checked = set_word(value, kOverlayPositions, kind, "Invalid overlay position: "); !checked) return checked;
    record.overlay_position = OverlayPosition{kind, 0, 0};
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
       if (support::trim_white_space(text).empty()) return std::unexpected(std::string("Hotkey cannot be empty"));
       r.hotkey = text;
       return {};
     }},
    {"recording_mode", kString,
     [](const Json& v, AppSettings& r) -> Result {
       // The settings reader's own spellings and folding.
       const auto& text = v.get_ref<const std::string&>();
       auto mode = settings::recording_mode_from_string(text);
       if (!mode) return std::unexpected(fmt::format("Invalid recording mode: {}", text));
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
     [](const Json& v, AppSettings& r) { return set_word(v, kPasteMethods, r.paste_method, "Invalid paste method: "); }},
    {"clipboard_handling", kString,
     [](const Json& v, AppSettings& r) {
       return set_word(v, kClipboardHandlings, r.clipboard_handling, "Invalid clipboard handling: ");
     }},
    {"model_unload_timeout", kString,
     [](const Json& v, AppSettings& r) {
       return set_word(v, kUnloadTimeouts, r.model_unload_timeout, "Invalid model unload timeout: ");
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
     [](const Json& v, AppSettings& r) { return set_word(v, kLoggingLevels, r.logging_level, "Invalid logging level: "); }},
    {"hardware_acceleration_mode", kString,
     [](const Json& v, AppSettings& r) {
       return set_word(v, kAccelerationModes, r.hardware_acceleration_mode, "Invalid hardware acceleration mode: ");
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

std::expected<void, std::string> apply_setting(std::string_view key, const Json& value, AppSettings& record) {
  for (const auto& entry : kKeys) {
    if (entry.key != key) continue;
    if ((kind_of(value) & entry.kinds) == 0) return std::unexpected(fmt::format("Invalid value type for {}", key));
    AppSettings changed = record;
    if (auto applied = entry.apply(value, changed); !applied) return applied;
    record = std::move(changed);
    return {};
  }
  return std::unexpected(fmt::format("Unknown setting key: {}", key));
}

}  // namespace velloran::commands
