#include "errors.h"

#include "support/io_error.h"
#include "support/log.h"
#include "support/sqlite_error.h"
#include "support/utf8.h"

namespace velloran {

namespace {

constexpr std::string_view kTarget = "marvolen::errors";

bool has_text(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::Io:
    case AppError::Kind::Sqlite:
    case AppError::Kind::HotkeyRegistrationFailed:
    case AppError::Kind::NoMicrophoneFound:
    case AppError::Kind::AccessibilityPermissionDenied:
    case AppError::Kind::MicrophonePermissionDenied:
    case AppError::Kind::SmartFeatures: return false;
    default: return true;
  }
}

std::string_view prefix(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::Io: return "IO error: ";
    case AppError::Kind::Sqlite: return "SQLite error: ";
    case AppError::Kind::SettingsError: return "Settings error: ";
    case AppError::Kind::AudioDeviceError: return "Audio device error: ";
    case AppError::Kind::AudioRecordingError: return "Audio recording error: ";
    case AppError::Kind::TranscriptionError: return "Transcription error: ";
    case AppError::Kind::HotkeyRegistrationFailed: return "Hotkey registration failed";
    case AppError::Kind::ClipboardError: return "Clipboard error: ";
    case AppError::Kind::NoMicrophoneFound: return "No microphone found";
    case AppError::Kind::Audio: return "Audio error: ";
    case AppError::Kind::Database: return "Database error: ";
    case AppError::Kind::AudioEncoding: return "Audio encoding error: ";
    case AppError::Kind::FileSystem: return "File system error: ";
    case AppError::Kind::Migration: return "Migration error: ";
    case AppError::Kind::Config: return "Configuration error: ";
    case AppError::Kind::Platform: return "Platform error: ";
    case AppError::Kind::Llm: return "LLM error: ";
    case AppError::Kind::AccessibilityPermissionDenied: return "Accessibility permission denied";
    case AppError::Kind::MicrophonePermissionDenied: return "Microphone permission denied";
    case AppError::Kind::SmartFeatures: return "Smart features error: ";
  }
  return {};
}

std::string_view prefix(PlatformError::Kind kind) {
  switch (kind) {
    case PlatformError::Kind::HookInitializationFailed: return "Failed to initialize input hooks: ";
    case PlatformError::Kind::HookRegistrationFailed: return "Failed to register keyboard hook: ";
    case PlatformError::Kind::PasteMethodFailed: return "Paste method ";
    case PlatformError::Kind::UIAutomationTimeout: return "UI Automation timeout after ";
    case PlatformError::Kind::ContextExtractionFailed: return "Context extraction failed: ";
    case PlatformError::Kind::ComInitFailed: return "COM initialization failed: ";
    case PlatformError::Kind::VocabularyError: return "Vocabulary management error: ";
    case PlatformError::Kind::TriggerDetectionError: return "Advanced trigger detection error: ";
  }
  return {};
}

std::string_view prefix(ServiceError::Kind kind) {
  switch (kind) {
    case ServiceError::Kind::MacOs: return "macOS error: ";
    case ServiceError::Kind::Windows: return "Windows error: ";
    case ServiceError::Kind::CrossPlatform: return "Cross-platform error: ";
    case ServiceError::Kind::Audio: return "Audio error: ";
    case ServiceError::Kind::Clipboard: return "Clipboard error: ";
    case ServiceError::Kind::HotkeyRegistration: return "Hotkey registration failed: ";
    case ServiceError::Kind::NotSupported: return "Not supported: ";
  }
  return {};
}

std::string prefixed(std::string_view context, std::string_view detail) {
  std::string out;
  out.reserve(context.size() + 2 + detail.size());
  out.append(context).append(": ").append(detail);
  return out;
}

}  // namespace

// PlatformError

PlatformError PlatformError::make(Kind kind, std::string detail) { return PlatformError(kind, std::move(detail)); }

std::string PlatformError::message() const {
  switch (kind_) {
    case Kind::PasteMethodFailed:
      return fmt::format("Paste method {} failed: {}", support::quoted_literal(method_), text_);
    case Kind::UIAutomationTimeout: return fmt::format("UI Automation timeout after {}ms", timeout_ms_);
    default: return fmt::format("{}{}", prefix(kind_), text_);
  }
}

std::string PlatformError::debug_string() const {
  switch (kind_) {
    case Kind::PasteMethodFailed:
      return fmt::format("PasteMethodFailed {{ method: {}, reason: {} }}", support::quoted_literal(method_),
                         support::quoted_literal(text_));
    case Kind::UIAutomationTimeout: return fmt::format("UIAutomationTimeout {{ timeout_ms: {} }}", timeout_ms_);
    default: return fmt::format("{}({})", kind_name(kind_), support::quoted_literal(text_));
  }
}

// ServiceError

std::string ServiceError::message() const { return fmt::format("{}{}", prefix(kind_), detail_); }

// AppError

AppError::AppError(IoError error) : kind_(Kind::Io), payload_(std::make_shared<const IoError>(std::move(error))) {}
AppError::AppError(SqliteError error)
    : kind_(Kind::Sqlite), payload_(std::make_shared<const SqliteError>(std::move(error))) {}

const IoError* AppError::io_error() const {
  auto* io = std::get_if<std::shared_ptr<const IoError>>(&payload_);
  return io ? io->get() : nullptr;
}

const SqliteError* AppError::sqlite_error() const {
  auto* sqlite = std::get_if<std::shared_ptr<const SqliteError>>(&payload_);
  return sqlite ? sqlite->get() : nullptr;
}

AppError AppError::make(Kind kind, std::string detail) {
  if (!has_text(kind)) return without_detail(kind);
  return AppError(kind, std::move(detail));
}

AppError AppError::without_detail(Kind kind) {
  AppError e(kind, {});
  e.payload_ = std::monostate{};
  return e;
}

AppError AppError::logged(Kind kind, std::string detail) {
  AppError e(kind, std::move(detail));
  if (log::enabled(log::Level::Error)) log::emit(log::Level::Error, kTarget, e.message());
  return e;
}

AppError AppError::settings(std::string detail) { return logged(Kind::SettingsError, std::move(detail)); }
AppError AppError::audio(std::string detail) { return logged(Kind::Audio, std::move(detail)); }
AppError AppError::database(std::string detail) { return logged(Kind::Database, std::move(detail)); }
AppError AppError::audio_encoding(std::string detail) { return logged(Kind::AudioEncoding, std::move(detail)); }
AppError AppError::file_system(std::string detail) { return logged(Kind::FileSystem, std::move(detail)); }
AppError AppError::migration(std::string detail) { return logged(Kind::Migration, std::move(detail)); }
AppError AppError::config(std::string detail) { return logged(Kind::Config, std::move(detail)); }
AppError AppError::platform(std::string detail) { return logged(Kind::Platform, std::move(detail)); }

AppError AppError::context(AppError error, std::string_view context) {
  std::string c(context);
  log::debug(kTarget, "Adding error context: {}", c);
  switch (error.kind_) {
    case Kind::Io: {
      const IoError& io = *std::get<std::shared_ptr<const IoError>>(error.payload_);
      return AppError(IoError(io.kind(), prefixed(c, io.message())));
    }
    case Kind::Sqlite:
      return AppError(Kind::Database, prefixed(c, std::get<std::shared_ptr<const SqliteError>>(error.payload_)->message()));
    case Kind::SmartFeatures: {
      PlatformError& p = std::get<PlatformError>(error.payload_);
      if (p.kind_ != PlatformError::Kind::UIAutomationTimeout) p.text_ = prefixed(c, p.text_);
      return error;
    }
    default:
      if (auto* detail = std::get_if<std::string>(&error.payload_)) *detail = prefixed(c, *detail);
      return error;
  }
}

std::string_view AppError::detail() const {
  if (auto* d = std::get_if<std::string>(&payload_)) return *d;
  return {};
}

std::string AppError::message() const {
  switch (kind_) {
    case Kind::Io: return fmt::format("IO error: {}", std::get<std::shared_ptr<const IoError>>(payload_)->message());
    case Kind::Sqlite: return fmt::format("SQLite error: {}", std::get<std::shared_ptr<const SqliteError>>(payload_)->message());
    case Kind::SmartFeatures:
      return fmt::format("Smart features error: {}", std::get<PlatformError>(payload_).message());
    default: return fmt::format("{}{}", prefix(kind_), detail());
  }
}

std::string AppError::debug_string() const {
  switch (kind_) {
    case Kind::Io: {
      const IoError& io = *std::get<std::shared_ptr<const IoError>>(payload_);
      return fmt::format("Io({{ kind: {}, message: {} }})", io_error_kind_name(io.kind()),
                         support::quoted_literal(io.message()));
    }
    case Kind::Sqlite: {
      const SqliteError& s = *std::get<std::shared_ptr<const SqliteError>>(payload_);
      return fmt::format("Sqlite({{ code: {}, message: {} }})", s.code(), support::quoted_literal(s.message()));
    }
    case Kind::SmartFeatures:
      return fmt::format("SmartFeatures({})", std::get<PlatformError>(payload_).debug_string());
    default:
      if (!has_text(kind_)) return std::string(kind_name(kind_));
      return fmt::format("{}({})", kind_name(kind_), support::quoted_literal(detail()));
  }
}

std::optional<ErrorCause> AppError::source() const {
  if (auto* io = io_error()) return ErrorCause(*io);
  if (auto* s = sqlite_error()) return ErrorCause(*s);
  if (auto* p = std::get_if<PlatformError>(&payload_)) return ErrorCause(*p);
  return std::nullopt;
}

std::string_view kind_name(AppError::Kind kind) {
  static constexpr std::string_view names[] = {
      "Io",        "Sqlite",        "SettingsError", "AudioDeviceError", "AudioRecordingError",
      "TranscriptionError", "HotkeyRegistrationFailed", "ClipboardError", "NoMicrophoneFound", "Audio",
      "Database",  "AudioEncoding", "FileSystem",    "Migration",        "Config",
      "Platform",  "Llm",           "AccessibilityPermissionDenied", "MicrophonePermissionDenied",
      "SmartFeatures"};
  return names[static_cast<int>(kind)];
}

std::string_view kind_name(PlatformError::Kind kind) {
  static constexpr std::string_view names[] = {
      "HookInitializationFailed", "HookRegistrationFailed", "PasteMethodFailed", "UIAutomationTimeout",
      "ContextExtractionFailed",  "ComInitFailed",          "VocabularyError",   "TriggerDetectionError"};
  return names[static_cast<int>(kind)];
}

std::string_view kind_name(ServiceError::Kind kind) {
  static constexpr std::string_view names[] = {"MacOs", "Windows", "CrossPlatform", "Audio",
                                                "Clipboard", "HotkeyRegistration", "NotSupported"};
  return names[static_cast<int>(kind)];
}

}  // namespace velloran
