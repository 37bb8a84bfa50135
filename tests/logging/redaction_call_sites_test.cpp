// Every message of ours that carries private text, written with the format string of its call
// site and unique secret values, must keep no trace of them after redaction. A change of such a
// message changes this table and the redaction rules together.
#include <fmt/args.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "logging/redaction.h"
#include "support/log_value.h"
#include "support/utf8.h"

using namespace velloran;

namespace {

// How the call site writes a value.
enum class Value {
  Kept,          // a number or flag, written as is
  Secret,        // private text through support::log_value
  SecretSome,    // a present optional: Some("…") with the text quoted, then through log_value
  SecretJson,    // a JSON string as compact JSON, then through log_value
};

struct Argument {
  Value kind;
  const char* kept = "";
};

constexpr Argument kSecret{Value::Secret};
constexpr Argument kSecretSome{Value::SecretSome};
constexpr Argument kSecretJson{Value::SecretJson};
constexpr Argument kept(const char* text) { return {Value::Kept, text}; }

struct CallSite {
  const char* where;
  const char* format;
  std::vector<Argument> arguments;
};

const CallSite kCallSites[] = {
    // Dictated text.
    {"core/coordinator/paste_thread.cpp", "Transcription processed successfully: \"{}\" (result: {})", {kSecret, kept("true")}},
    {"core/coordinator/coordinator_dispatch.cpp", "Transcription complete (legacy): {}", {kSecret}},
    {"core/coordinator/coordinator_dispatch.cpp", "Transcription text: {}", {kSecret}},
    {"core/whisper/transcription.cpp", "Transcription completed: {}", {kSecret}},
    // Window titles, process names, addresses.
    {"core/coordinator/coordinator_start.cpp", "Context captured: window='{}', process='{}'", {kSecret, kSecret}},
    {"services/context_service", "[CONTEXT] Captured: window='{}', process='{}'", {kSecret, kSecret}},
    {"platform/windows/context", "[CONTEXT] Window title: {}", {kSecret}},
    {"platform/windows/context", "[CONTEXT] Process name: {}", {kSecret}},
    {"platform/windows/context", "[CONTEXT] Detected browser: {}", {kSecret}},
    {"platform/windows/context", "[CONTEXT] Successfully extracted URL: {}", {kSecret}},
    {"platform/windows/context", "[CONTEXT] Value doesn't look like a URL: {}", {kSecret}},
    {"managers/history/history_manager.cpp", "Adding transcription record with context: {} chars, {} ms, process: {}",
     {kept("12"), kept("3400"), kSecretSome}},
    // Device names.
    {"managers/audio.cpp", "Filtering out virtual device: {}", {kSecret}},
    {"managers/audio.cpp", "Found microphone: {} (default: {})", {kSecret, kept("false")}},
    {"managers/input_device.cpp", "AudioService: Using default microphone '{}'", {kSecret}},
    {"managers/input_device.cpp",
     "AudioService: Selected microphone '{}' was not found; refusing fallback to default input device.", {kSecret}},
    {"managers/input_device.cpp", "AudioService: Using selected microphone '{}'", {kSecret}},
    // The refusal's error as core/coordinator/coordinator_start.cpp logs it, and as the logged platform error.
    {"core/coordinator/coordinator_start.cpp", "Failed to start AudioService: Audio error: Selected microphone '{}' is not available",
     {kSecret}},
    {"errors.cpp", "Platform error: Failed to start recording: Audio error: Selected microphone '{}' is not available",
     {kSecret}},
    {"core/audio_service/audio_service.cpp", "AudioService: Skipping system mute for loopback-style input device '{}'", {kSecret}},
    {"core/audio_service/audio_service.cpp",
     "AudioService: selected microphone changed from {} to {} (recording_active={}, restart_stream={})",
     {kSecretSome, kSecretSome, kept("true"), kept("false")}},
    {"commands/settings_commands.cpp", "[COMMANDS] update_setting called: key=selected_microphone, value={}",
     {kSecretJson}},
    {"commands/settings_commands.cpp", "[COMMANDS] update_setting called: key=selected_output_device, value={}",
     {kSecretJson}},
    // The folder a second start was made from.
    {"window_policy/window_policy.cpp", "Secondary instance invocation received (argv_count={}, cwd={})",
     {kept("2"), kSecret}},
    // Custom words.
    {"services/vocabulary_manager.cpp", "[VOCABULARY] Word '{}' already exists", {kSecret}},
    {"services/vocabulary_manager.cpp", "[VOCABULARY] Added word: '{}'", {kSecret}},
    {"services/vocabulary_manager.cpp", "[VOCABULARY] Removed word: '{}'", {kSecret}},
    {"commands/content_commands.cpp", "[COMMANDS] add_custom_word called: {}", {kSecret}},
    {"commands/content_commands.cpp", "[COMMANDS] remove_custom_word called: {}", {kSecret}},
    {"commands/content_commands.cpp", "[COMMANDS] Custom word '{}' added successfully", {kSecret}},
    {"commands/content_commands.cpp", "[COMMANDS] Custom word '{}' removed successfully", {kSecret}},
};

// Every delimiter of the rules, so that a value holding one cannot end a match early.
constexpr std::string_view kDelimiters =
    "\" (result: x', process='y' (default: z\") ' is not available' was not found; refusing fallback to default "
    "input device. to Some(\"w\") (recording_active=' added successfully' removed successfully";

// A unique secret with the delimiters between its two halves; the long form is cut by the log
// bound after the delimiters.
std::string secret(std::size_t id, bool long_form) {
  std::string word = fmt::format("SECRET{}", id);
  std::string value = word + "head" + std::string(kDelimiters) + word + "tail";
  if (long_form) value = word + "head" + std::string(kDelimiters) + std::string(support::kLogValueMaxCharacters, 'x') + word;
  return value;
}

std::string written(const Argument& argument, const std::string& value) {
  switch (argument.kind) {
    case Value::Kept: return argument.kept;
    case Value::Secret: return fmt::format("{}", support::log_value(value));
    case Value::SecretSome:
      return fmt::format("{}", support::log_value(fmt::format("Some({})", support::quoted_literal(value))));
    case Value::SecretJson: return fmt::format("{}", support::log_value(nlohmann::json(value).dump()));
  }
  return {};
}

}  // namespace

TEST(RedactCallSites, NoSecretSurvives) {
  for (bool long_form : {false, true}) {
    for (const CallSite& site : kCallSites) {
      fmt::dynamic_format_arg_store<fmt::format_context> arguments;
      std::vector<std::string> words;
      for (const Argument& argument : site.arguments) {
        std::size_t id = words.size() + 1;
        if (argument.kind != Value::Kept) words.push_back(fmt::format("SECRET{}", id));
        arguments.push_back(written(argument, secret(id, long_form)));
      }
      std::string line =
          "[2026-12-15][10:00:00][velloran][INFO] " + fmt::vformat(site.format, arguments);
      std::string redacted = logging::redact_log_line(line);
      bool leaked = false;
      for (const std::string& word : words) leaked |= redacted.find(word) != std::string::npos;
      EXPECT_FALSE(leaked) << site.where << " (" << (long_form ? "cut" : "short") << "): " << redacted;
    }
  }
}
