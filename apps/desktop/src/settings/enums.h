#pragma once
// The enumerated settings. Wire words, readers, writers and log names live in enums.cpp.

#include <cstdint>

namespace velloran::settings {

enum class RecordingMode { PushToTalk, Toggle };
enum class WhisperModel { Small, Turbo };
enum class PasteMethod { Smart, CtrlV, ShiftInsert, Direct, NativeInjection, None };
enum class ClipboardHandling { DontModify, CopyToClipboard };
enum class ModelUnloadTimeout { Immediately, OneMinute, FiveMinutes, ThirtyMinutes, Never };
enum class LoggingLevel { Error, Warn, Info, Debug };
enum class HardwareAccelerationMode { Auto, CpuOnly };
enum class TextPostProcessingMethod { Auto, NlpRule, Regex };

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

}  // namespace velloran::settings
