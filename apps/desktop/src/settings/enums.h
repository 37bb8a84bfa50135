#pragma once
// The enumerated settings: wire words, value readers, writers and log names. The readers take
// a value that a JSON reader has already read (a string, a boolean, an object member's key),
// so the settings file and the page path share them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "support/expected.h"

namespace velloran::settings {

enum class RecordingMode { PushToTalk, Toggle };
enum class WhisperModel { Small, Turbo };
enum class PasteMethod { Smart, CtrlV, ShiftInsert, Direct, NativeInjection, None };
enum class ClipboardHandling { DontModify, CopyToClipboard };
enum class ModelUnloadTimeout { Immediately, OneMinute, FiveMinutes, ThirtyMinutes, Never };
enum class LoggingLevel { Error, Warn, Info, Debug };
enum class HardwareAccelerationMode { Auto, CpuOnly };
enum class TextPostProcessingMethod { Auto, NlpRule, Regex };

// The selected language that leaves the choice to the engine's detection.
inline constexpr std::string_view kDetectLanguage = "auto";

// Three fixed places, or a custom point.
struct OverlayPosition {
  enum class Kind { Center, TopCenter, BottomCenter, Custom };
  Kind kind = Kind::Center;
  std::int32_t x = 0;  // only meaningful for Custom
  std::int32_t y = 0;

  static OverlayPosition custom(std::int32_t x, std::int32_t y) { return {Kind::Custom, x, y}; }
  friend bool operator==(const OverlayPosition& a, const OverlayPosition& b) {
    return a.kind == b.kind && (a.kind != Kind::Custom || (a.x == b.x && a.y == b.y));
  }
};

// Wire words in declared order (a variant's index is its place); where a variant is ever put
// into text, its log name; where a lenient reader takes older spellings, those as aliases.
template <typename E>
struct EnumWords;

template <>
struct EnumWords<RecordingMode> {
  static constexpr std::array<std::string_view, 2> wire{"push_to_talk", "toggle"};
  static constexpr std::array<std::string_view, 2> log{"PushToTalk", "Toggle"};
  static constexpr std::array<std::pair<std::string_view, RecordingMode>, 1> aliases{{
      {"pushtotalk", RecordingMode::PushToTalk},
  }};
};
template <>
struct EnumWords<WhisperModel> {
  static constexpr std::array<std::string_view, 2> wire{"small", "turbo"};
  static constexpr std::array<std::string_view, 2> log{"Small", "Turbo"};
};
template <>
struct EnumWords<PasteMethod> {
  static constexpr std::array<std::string_view, 6> wire{"smart",  "ctrl_v",           "shift_insert",
                                                        "direct", "native_injection", "none"};
  static constexpr std::array<std::string_view, 6> log{"Smart",  "CtrlV",           "ShiftInsert",
                                                       "Direct", "NativeInjection", "None"};
  static constexpr std::array<std::pair<std::string_view, PasteMethod>, 3> aliases{{
      {"ctrlv", PasteMethod::CtrlV},
      {"shiftinsert", PasteMethod::ShiftInsert},
      {"nativeinjection", PasteMethod::NativeInjection},
  }};
};
template <>
struct EnumWords<ClipboardHandling> {
  static constexpr std::array<std::string_view, 2> wire{"dont_modify", "copy_to_clipboard"};
  static constexpr std::array<std::string_view, 2> log{"DontModify", "CopyToClipboard"};
  static constexpr std::array<std::pair<std::string_view, ClipboardHandling>, 2> aliases{{
      {"dontmodify", ClipboardHandling::DontModify},
      {"copytoclipboard", ClipboardHandling::CopyToClipboard},
  }};
};
template <>
struct EnumWords<ModelUnloadTimeout> {
  static constexpr std::array<std::string_view, 5> wire{"immediately", "one_minute", "five_minutes",
                                                        "thirty_minutes", "never"};
  static constexpr std::array<std::pair<std::string_view, ModelUnloadTimeout>, 3> aliases{{
      {"oneminute", ModelUnloadTimeout::OneMinute},
      {"fiveminutes", ModelUnloadTimeout::FiveMinutes},
      {"thirtyminutes", ModelUnloadTimeout::ThirtyMinutes},
  }};
};
template <>
struct EnumWords<OverlayPosition::Kind> {
  static constexpr std::array<std::string_view, 4> wire{"center", "top_center", "bottom_center", "custom"};
};
template <>
struct EnumWords<LoggingLevel> {
  static constexpr std::array<std::string_view, 4> wire{"error", "warn", "info", "debug"};
  static constexpr std::array<std::string_view, 4> log{"Error", "Warn", "Info", "Debug"};
};
template <>
struct EnumWords<HardwareAccelerationMode> {
  static constexpr std::array<std::string_view, 2> wire{"auto", "cpu_only"};
  static constexpr std::array<std::string_view, 2> log{"Auto", "CpuOnly"};
  static constexpr std::array<std::pair<std::string_view, HardwareAccelerationMode>, 1> aliases{{
      {"cpuonly", HardwareAccelerationMode::CpuOnly},
  }};
};
template <>
struct EnumWords<TextPostProcessingMethod> {
  static constexpr std::array<std::string_view, 3> wire{"auto", "nlprule", "regex"};
};

// The writer's form: the variant's wire word.
template <typename E>
std::string_view wire_word(E value) {
  return EnumWords<E>::wire[static_cast<std::size_t>(value)];
}
inline std::string_view wire_word(const OverlayPosition& position) { return wire_word(position.kind); }

template <typename E>
  requires requires { EnumWords<E>::log; }
std::string_view log_name(E value) {
  return EnumWords<E>::log[static_cast<std::size_t>(value)];
}

// "unknown variant `{word}`, expected ..." naming the words in declared order.
std::string unknown_variant_message(std::string_view word, std::span<const std::string_view> words);

// Index of a word that equals one of the words byte for byte, or the unknown-variant message.
Expected<std::size_t, std::string> strict_variant_index(std::string_view word,
                                                            std::span<const std::string_view> words);

// The variant whose wire word or alias equals the word byte for byte; lenient readers fold the
// word first.
template <typename E>
std::optional<E> variant_spelled(std::string_view word) {
  if (auto index = std::find(EnumWords<E>::wire.begin(), EnumWords<E>::wire.end(), word);
      index != EnumWords<E>::wire.end())
    return static_cast<E>(index - EnumWords<E>::wire.begin());
  if constexpr (requires { EnumWords<E>::aliases; })
    for (const auto& [alias, variant] : EnumWords<E>::aliases)
      if (alias == word) return variant;
  return std::nullopt;
}

// RecordingMode folds case and takes "pushtotalk"; a JSON boolean reads false as push-to-talk.
Expected<RecordingMode, std::string> recording_mode_from_string(std::string_view text);
RecordingMode recording_mode_from_bool(bool toggle);

// Lenient readers: every string reads; retired words migrate, unknown words fall back with a
// warning under "marvolen::settings".
PasteMethod paste_method_from_string(std::string_view text);
TextPostProcessingMethod text_post_processing_method_from_string(std::string_view text);

// Every known model file name, the large model's first.
std::span<const std::string_view> all_whisper_model_file_names();
// Known file names of a model; the first is the name it is downloaded under.
std::span<const std::string_view> whisper_model_file_names(WhisperModel model);
// True when the bare file name equals a known name of the model, ASCII letters folded.
bool whisper_model_matches_file_name(WhisperModel model, std::string_view file_name);
std::optional<WhisperModel> whisper_model_from_file_name(std::string_view file_name);

}  // namespace velloran::settings
