#include "errors.h"

#include <gtest/gtest.h>

#include "app_error_access.h"
#include "log_capture.h"
#include "support/io_error.h"
#include "support/log.h"
#include "platform_error_access.h"
#include "support/sqlite_error.h"

using namespace velloran;
using Kind = AppError::Kind;
using PKind = PlatformError::Kind;

TEST(AppError, MessagesOfEveryKind) {
  struct Case {
    AppError error;
    const char* message;
  };
  const Case cases[] = {
      {IoError(IoErrorKind::NotFound, "gone"), "IO error: gone"},
      {SqliteError(5, "database is locked"), "SQLite error: database is locked"},
      {AppError::make(Kind::SettingsError, "x"), "Settings error: x"},
      {AppError::make(Kind::AudioDeviceError, "x"), "Audio device error: x"},
      {AppError::make(Kind::AudioRecordingError, "x"), "Audio recording error: x"},
      {AppError::make(Kind::TranscriptionError, "x"), "Transcription error: x"},
      {AppError::without_detail(Kind::HotkeyRegistrationFailed), "Hotkey registration failed"},
      {AppError::make(Kind::ClipboardError, "x"), "Clipboard error: x"},
      {AppError::without_detail(Kind::NoMicrophoneFound), "No microphone found"},
      {AppError::make(Kind::Audio, "x"), "Audio error: x"},
      {AppError::make(Kind::Database, "x"), "Database error: x"},
      {AppError::make(Kind::AudioEncoding, "x"), "Audio encoding error: x"},
      {AppError::make(Kind::FileSystem, "x"), "File system error: x"},
      {AppError::make(Kind::Migration, "x"), "Migration error: x"},
      {AppError::make(Kind::Config, "x"), "Configuration error: x"},
      {AppError::make(Kind::Platform, "x"), "Platform error: x"},
      {AppError::make(Kind::Llm, "x"), "LLM error: x"},
      {AppError::without_detail(Kind::AccessibilityPermissionDenied), "Accessibility permission denied"},
      {AppError::without_detail(Kind::MicrophonePermissionDenied), "Microphone permission denied"},
      {PlatformError::make(PKind::VocabularyError, "x"), "Smart features error: Vocabulary management error: x"},
      // The detail is kept exactly: no trimming, nothing added.
      {AppError::make(Kind::Config, " padded. \n"), "Configuration error:  padded. \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
  EXPECT_EQ(fmt::format("{}", cases[2].error), "Settings error: x");
}

TEST(PlatformError, Messages) {
  struct Case {
    PlatformError error;
    const char* message;
  };
  const Case cases[] = {
      {PlatformError::make(PKind::HookInitializationFailed, "d"), "Failed to initialize input hooks: d"},
      {PlatformError::make(PKind::HookRegistrationFailed, "d"), "Failed to register keyboard hook: d"},
      {fixtures::PlatformErrorAccess::paste_method_failed("ctrl\"v\\", "denied"), R"(Paste method "ctrl\"v\\" failed: denied)"},
      {fixtures::PlatformErrorAccess::paste_method_failed("a\nb", "r\n"), "Paste method \"a\\nb\" failed: r\n"},
      {fixtures::PlatformErrorAccess::ui_automation_timeout(2000), "UI Automation timeout after 2000ms"},
      {PlatformError::make(PKind::ContextExtractionFailed, "d"), "Context extraction failed: d"},
      {PlatformError::make(PKind::ComInitFailed, "d"), "COM initialization failed: d"},
      {PlatformError::make(PKind::VocabularyError, "d"), "Vocabulary management error: d"},
      {PlatformError::make(PKind::TriggerDetectionError, "d"), "Advanced trigger detection error: d"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(ServiceError, Messages) {
  using SKind = ServiceError::Kind;
  const std::pair<SKind, const char*> cases[] = {
      {SKind::MacOs, "macOS error: d"},       {SKind::Windows, "Windows error: d"},
      {SKind::CrossPlatform, "Cross-platform error: d"}, {SKind::Audio, "Audio error: d"},
      {SKind::Clipboard, "Clipboard error: d"}, {SKind::HotkeyRegistration, "Hotkey registration failed: d"},
      {SKind::NotSupported, "Not supported: d"},
  };
  for (const auto& [kind, message] : cases) EXPECT_EQ(ServiceError(kind, "d").message(), message);
  EXPECT_EQ(ServiceError::closed_channel().message(), "Cross-platform error: sending on a closed channel");
}

TEST(AppError, LoggingConstructorsLogOnceAtErrorLevel) {
  using Ctor = AppError (*)(std::string);
  const std::tuple<Ctor, Kind, const char*> cases[] = {
      {&AppError::settings, Kind::SettingsError, "Settings error: "},
      {&AppError::audio, Kind::Audio, "Audio error: "},
      {&AppError::database, Kind::Database, "Database error: "},
      {&AppError::audio_encoding, Kind::AudioEncoding, "Audio encoding error: "},
      {&AppError::file_system, Kind::FileSystem, "File system error: "},
      {&AppError::migration, Kind::Migration, "Migration error: "},
      {&AppError::config, Kind::Config, "Configuration error: "},
      {&AppError::platform, Kind::Platform, "Platform error: "},
  };
  for (const auto& [ctor, kind, prefix] : cases) {
    fixtures::ScopedLogCapture capture;
    AppError e = ctor("Hotkey cannot be empty");
    std::string expected = std::string(prefix) + "Hotkey cannot be empty";
    EXPECT_EQ(e.kind(), kind);
    EXPECT_EQ(e.message(), expected);
    ASSERT_EQ(capture->records().size(), 1u);
    EXPECT_EQ(capture->records()[0].level, log::Level::Error);
    EXPECT_EQ(capture->records()[0].target, "marvolen::errors");
    EXPECT_EQ(capture->records()[0].message, expected);
  }
}

TEST(AppError, DirectBuildingAndWrappingLogNothing) {
  fixtures::ScopedLogCapture capture;
  AppError a = AppError::make(Kind::Database, "x");
  AppError b = IoError::from_errno(2);
  AppError c = SqliteError(1, "e");
  AppError d = fixtures::PlatformErrorAccess::ui_automation_timeout(1);
  EXPECT_TRUE(capture->records().empty());
}

TEST(AppError, ContextRewritesDetailAndKeepsKind) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  AppError e = AppError::context(AppError::make(Kind::Migration, "Failed to apply migrations: boom"),
                                 "applying database migrations");
  EXPECT_EQ(e.kind(), Kind::Migration);
  EXPECT_EQ(e.message(), "Migration error: applying database migrations: Failed to apply migrations: boom");
  ASSERT_EQ(capture->records().size(), 1u);
  EXPECT_EQ(capture->records()[0].level, log::Level::Debug);
  EXPECT_EQ(capture->records()[0].message, "Adding error context: applying database migrations");

  // Twice: the newest context comes first. An empty context still adds ": ".
  AppError twice = AppError::context(AppError::context(AppError::make(Kind::Config, "D"), "A"), "B");
  EXPECT_EQ(twice.detail(), "B: A: D");
  EXPECT_EQ(AppError::context(AppError::make(Kind::Config, "D"), "").detail(), ": D");
}

TEST(AppError, ContextIsSilentBelowDebug) {
  fixtures::ScopedLogCapture capture(log::Level::Info);
  (void)AppError::context(AppError::make(Kind::Config, "D"), "C");
  EXPECT_TRUE(capture->records().empty());
}

TEST(AppError, ContextOnSqliteBecomesDatabaseWithoutCause) {
  AppError e = AppError::context(SqliteError(5, "database is locked"), "opening history");
  EXPECT_EQ(e.kind(), Kind::Database);
  EXPECT_EQ(e.message(), "Database error: opening history: database is locked");
  EXPECT_FALSE(e.source());
}

TEST(AppError, ContextOnIoKeepsKindAndCause) {
  AppError e = AppError::context(IoError(IoErrorKind::PermissionDenied, "denied"), "reading");
  ASSERT_EQ(e.kind(), Kind::Io);
  EXPECT_EQ(e.io_error()->kind(), IoErrorKind::PermissionDenied);
  EXPECT_EQ(e.message(), "IO error: reading: denied");
  auto cause = e.source();
  ASSERT_TRUE(cause);
  EXPECT_EQ(std::get<IoError>(*cause).message(), "reading: denied");
}

TEST(AppError, ContextLeavesDetailFreeKindsAlone) {
  for (Kind k : {Kind::HotkeyRegistrationFailed, Kind::NoMicrophoneFound, Kind::AccessibilityPermissionDenied,
                 Kind::MicrophonePermissionDenied}) {
    fixtures::ScopedLogCapture capture(log::Level::Debug);
    AppError e = AppError::context(AppError::without_detail(k), "ctx");
    EXPECT_EQ(e.kind(), k);
    EXPECT_EQ(e.message(), AppError::without_detail(k).message());
    EXPECT_EQ(capture->records().size(), 1u);
  }
  AppError t = AppError::context(fixtures::PlatformErrorAccess::ui_automation_timeout(5), "ctx");
  EXPECT_EQ(t.message(), "Smart features error: UI Automation timeout after 5ms");
}

TEST(AppError, ContextOnPasteFailurePrefixesOnlyTheReason) {
  AppError e = AppError::context(fixtures::PlatformErrorAccess::paste_method_failed("ctrl_v", "no window"), "inserting");
  EXPECT_EQ(fixtures::AppErrorAccess::platform_error(e)->method(), "ctrl_v");
  EXPECT_EQ(fixtures::AppErrorAccess::platform_error(e)->detail(), "inserting: no window");
  EXPECT_EQ(e.message(), "Smart features error: Paste method \"ctrl_v\" failed: inserting: no window");
}

TEST(AppError, OnlyWrappingKindsHaveACause) {
  for (int k = static_cast<int>(Kind::SettingsError); k <= static_cast<int>(Kind::MicrophonePermissionDenied); ++k)
    EXPECT_FALSE(AppError::make(static_cast<Kind>(k), "d").source()) << k;
  EXPECT_TRUE(std::holds_alternative<SqliteError>(*AppError(SqliteError(1, "e")).source()));
  EXPECT_TRUE(std::holds_alternative<PlatformError>(*AppError(fixtures::PlatformErrorAccess::ui_automation_timeout(1)).source()));
}

TEST(AppError, ResultContextPassesValuesThrough) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  AppResult<int> ok = 3;
  EXPECT_EQ(context(std::move(ok), "unused").value(), 3);
  EXPECT_TRUE(capture->records().empty());
  AppResult<int> bad = std::unexpected(AppError::make(Kind::Config, "D"));
  EXPECT_EQ(context(std::move(bad), "C").error().detail(), "C: D");
}

TEST(AppError, DiagnosticForms) {
  EXPECT_EQ(AppError::make(Kind::Config, "a\"b").debug_string(), R"(Config("a\"b"))");
  EXPECT_EQ(AppError::without_detail(Kind::NoMicrophoneFound).debug_string(), "NoMicrophoneFound");
  EXPECT_EQ(AppError(fixtures::PlatformErrorAccess::paste_method_failed("m", "r")).debug_string(),
            R"(SmartFeatures(PasteMethodFailed { method: "m", reason: "r" }))");
}

TEST(IoError, FromTheSystem) {
  IoError e = IoError::from_errno(ENOENT);
  EXPECT_EQ(e.kind(), IoErrorKind::NotFound);
  EXPECT_EQ(e.message(), "No such file or directory (os error 2)");
  EXPECT_EQ(IoError::from_error_code(std::make_error_code(std::errc::permission_denied)).kind(),
            IoErrorKind::PermissionDenied);
}
