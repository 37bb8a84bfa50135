#pragma once
// The three error types of the core library and their messages.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "support/expected.h"

namespace velloran {

// Most callers only pass an AppError on: the two causes' headers are theirs to include.
class IoError;
class SqliteError;

namespace fixtures {
struct PlatformErrorAccess;
struct AppErrorAccess;
}  // namespace fixtures

class PlatformError {
 public:
  enum class Kind : std::uint8_t {
    HookInitializationFailed,
    HookRegistrationFailed,
    PasteMethodFailed,
    UIAutomationTimeout,
    ContextExtractionFailed,
    ComInitFailed,
    VocabularyError,
    TriggerDetectionError,
  };

  // Every kind that carries one text.
  static PlatformError make(Kind kind, std::string detail);

  Kind kind() const { return kind_; }
  // The detail, or for PasteMethodFailed the reason.
  const std::string& detail() const { return text_; }
  const std::string& method() const { return method_; }

  std::string message() const;
  std::string debug_string() const;

 private:
  friend class AppError;
  // Builds the kinds that carry a method or a timeout, which nothing in the program reports.
  friend struct fixtures::PlatformErrorAccess;
  PlatformError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::string method_;
  std::uint64_t timeout_ms_ = 0;
};

class ServiceError {
 public:
  enum class Kind : std::uint8_t { MacOs, Windows, CrossPlatform, Audio, Clipboard, HotkeyRegistration, NotSupported };

  ServiceError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  static ServiceError cross_platform(std::string detail) { return {Kind::CrossPlatform, std::move(detail)}; }
  static ServiceError audio(std::string detail) { return {Kind::Audio, std::move(detail)}; }
  // The failure of a send whose receiver is gone.
  static ServiceError closed_channel() { return cross_platform("sending on a closed channel"); }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string message() const;

 private:
  Kind kind_;
  std::string detail_;
};

using ErrorCause = std::variant<IoError, SqliteError, PlatformError>;

class AppError {
 public:
  enum class Kind : std::uint8_t {
    Io,
    Sqlite,
    SettingsError,
    AudioDeviceError,
    AudioRecordingError,
    TranscriptionError,
    HotkeyRegistrationFailed,
    ClipboardError,
    NoMicrophoneFound,
    Audio,
    Database,
    AudioEncoding,
    FileSystem,
    Migration,
    Config,
    Platform,
    Llm,
    AccessibilityPermissionDenied,
    MicrophonePermissionDenied,
    SmartFeatures,
  };

  // Wrapping and direct building log nothing.
  AppError(IoError error);
  AppError(SqliteError error);
  AppError(PlatformError error) : kind_(Kind::SmartFeatures), payload_(std::move(error)) {}
  // A kind that carries a text; the kinds without detail ignore it.
  static AppError make(Kind kind, std::string detail);
  // HotkeyRegistrationFailed, NoMicrophoneFound, AccessibilityPermissionDenied, MicrophonePermissionDenied.
  static AppError without_detail(Kind kind);

  // Build and log the message once at error level under "marvolen::errors".
  static AppError settings(std::string detail);
  static AppError audio(std::string detail);
  static AppError database(std::string detail);
  static AppError audio_encoding(std::string detail);
  static AppError file_system(std::string detail);
  static AppError migration(std::string detail);
  static AppError config(std::string detail);
  static AppError platform(std::string detail);

  // Puts "context: " in front of the detail, keeping the kind (an SQLite error becomes Database).
  static AppError context(AppError error, std::string_view context);

  Kind kind() const { return kind_; }
  // The text detail of the kinds that carry one; empty otherwise.
  std::string_view detail() const;
  std::string message() const;
  std::string debug_string() const;
  std::optional<ErrorCause> source() const;

  const IoError* io_error() const;
  const SqliteError* sqlite_error() const;
 private:
  // Reads the platform error a smart-features error wraps.
  friend struct fixtures::AppErrorAccess;
  AppError(Kind kind, std::string detail) : kind_(kind), payload_(std::move(detail)) {}
  static AppError logged(Kind kind, std::string detail);
  Kind kind_;
  // The causes are shared, never changed: a copy of the error costs a count.
  std::variant<std::monostate, std::string, std::shared_ptr<const IoError>, std::shared_ptr<const SqliteError>,
               PlatformError>
      payload_;
};

std::string_view kind_name(AppError::Kind kind);
std::string_view kind_name(PlatformError::Kind kind);
std::string_view kind_name(ServiceError::Kind kind);

template <typename T>
using AppResult = Expected<T, AppError>;

// Adds a context to a failed result; a value passes through untouched and nothing is logged.
template <typename T>
AppResult<T> context(AppResult<T> result, std::string_view text) {
  if (result) return result;
  return std::unexpected(AppError::context(std::move(result).error(), text));
}

}  // namespace velloran

template <>
struct fmt::formatter<velloran::AppError> : fmt::formatter<std::string_view> {
  auto format(const velloran::AppError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
template <>
struct fmt::formatter<velloran::PlatformError> : fmt::formatter<std::string_view> {
  auto format(const velloran::PlatformError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
template <>
struct fmt::formatter<velloran::ServiceError> : fmt::formatter<std::string_view> {
  auto format(const velloran::ServiceError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
