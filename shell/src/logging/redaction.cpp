#include "logging/redaction.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "support/utf8.h"

namespace velloran::logging {

namespace {

constexpr std::string_view kCountedPrefix = "Transcription completed: ";

enum class Shape { Between, After, AfterCountKept, UserFolder };

struct Rule {
  Shape shape;
  std::string_view prefix;
  std::string_view suffix;  // Between: the text that ends the replaced stretch
  std::string_view marker;  // UserFolder: the separator is suffix[0]
};

// In order; every Between and After rule looks only at the first occurrence of its prefix.
// The settings messages write a present optional value as Some("...") and the command layer
// writes update_setting values as compact JSON, which ends the line.
constexpr Rule kRules[] = {
    {Shape::Between, "Transcription processed successfully: \"", "\" (result:", kTranscriptionMarker},
    {Shape::Between, "Context captured: window='", "', process='", kContextMarker},
    {Shape::Between, "', process='", "'", kContextMarker},
    {Shape::Between, "[CONTEXT] Captured: window='", "', process='", kContextMarker},
    {Shape::Between, "', process='", "'", kContextMarker},
    {Shape::After, "Transcription complete (legacy): ", {}, kTranscriptionMarker},
    {Shape::After, "Processing transcription result: ", {}, kTranscriptionMarker},
    {Shape::AfterCountKept, kCountedPrefix, {}, kTranscriptionMarker},
    {Shape::After, "Transcription text: ", {}, kTranscriptionMarker},
    {Shape::Between, "Found microphone: ", " (default:", kDeviceMarker},
    {Shape::Between, "Found output device: ", " (default:", kDeviceMarker},
    {Shape::Between, "AudioService: Selected microphone '", "' was not found. Falling back to default input device.",
     kDeviceMarker},
    {Shape::Between, "[SETTINGS] Setting output device to: Some(\"", "\")", kDeviceMarker},
    {Shape::Between, "[SETTINGS] Setting clamshell microphone to: Some(\"", "\")", kDeviceMarker},
    {Shape::Between, "AudioService: Using selected microphone '", "'", kDeviceMarker},
    {Shape::Between, "AudioService: Using default microphone '", "'", kDeviceMarker},
    {Shape::After, "[SETTINGS] Setting microphone to: ", {}, kDeviceMarker},
    {Shape::UserFolder, "/Users/", "/", kUserMarker},
    {Shape::UserFolder, "\\Users\\", "\\", kUserMarker},
    // Linux home folders carry the user name the same way.
    {Shape::UserFolder, "/home/", "/", kUserMarker},
};

constexpr std::string_view kSchemes[] = {"https://", "http://"};

// Our own messages that carry private values, written as the code formats them: "{}" is a value
// that stays (a number, a flag), "{*}" one that the marker replaces. They run before the table
// above, which then finds markers where it looks and changes nothing more.
struct MessageForm {
  std::string_view text;
  std::string_view marker;
  // The form ends the line and its last value may have been cut by the log bound, taking the
  // closing text with it: then that value runs to the end of the line.
  bool open_end = false;
};

constexpr MessageForm kMessageForms[] = {
    // core::paste_thread
    {"Transcription processed successfully: \"{*}\" (result: {})", kTranscriptionMarker},
    // core::coordinator_start, services::context_service
    {"Context captured: window='{*}', process='{*}'", kContextMarker},
    {"[CONTEXT] Captured: window='{*}', process='{*}'", kContextMarker},
    // platform::windows::context
    {"[CONTEXT] Window title: {*}", kContextMarker},
    {"[CONTEXT] Process name: {*}", kContextMarker},
    {"[CONTEXT] Detected browser: {*}", kContextMarker},
    {"[CONTEXT] Successfully extracted URL: {*}", kContextMarker},
    {"[CONTEXT] Value doesn't look like a URL: {*}", kContextMarker},
    // managers::history (the process name as an optional)
    {"Adding transcription record with context: {} chars, {} ms, process: Some(\"{*}\")", kContextMarker, true},
    // managers::audio, managers::input_device, core::audio_service
    {"Found microphone: {*} (default: {})", kDeviceMarker},
    {"Filtering out virtual device: {*}", kDeviceMarker},
    {"AudioService: Using default microphone '{*}'", kDeviceMarker},
    {"AudioService: Using selected microphone '{*}'", kDeviceMarker},
    {"AudioService: Selected microphone '{*}' was not found; refusing fallback to default input device.", kDeviceMarker},
    // The same name inside the error that the refusal returns, wherever that error is logged.
    {"Selected microphone '{*}' is not available", kDeviceMarker},
    {"AudioService: Skipping system mute for loopback-style input device '{*}'", kDeviceMarker},
    {"AudioService: selected microphone changed from {*} to {*} (recording_active={}, restart_stream={})",
     kDeviceMarker},
    // commands::settings_commands: the value as compact JSON, whose escaped quotes stay inside it
    {"update_setting called: key=selected_microphone, value=\"{*}\"", kDeviceMarker, true},
    {"update_setting called: key=selected_output_device, value=\"{*}\"", kDeviceMarker, true},
    // Earlier versions logged a word list sent to update_setting, which takes none; today's logs
    // name that key alone, but the last days' logs still carry the words.
    {"update_setting called: key=custom_words, value={*}", kTranscriptionMarker, true},
    // startup::window_policy: the folder a second start was made from names the user's work
    {"Secondary instance invocation received (argv_count={}, cwd={*})", kContextMarker, true},
    // services::vocabulary_manager
    {"[VOCABULARY] Word '{*}' already exists", kTranscriptionMarker},
    {"[VOCABULARY] Added word: '{*}'", kTranscriptionMarker},
    {"[VOCABULARY] Removed word: '{*}'", kTranscriptionMarker},
    // commands::content_commands: the word as the page sent it
    {"add_custom_word called: {*}", kTranscriptionMarker},
    {"remove_custom_word called: {*}", kTranscriptionMarker},
    {"Custom word '{*}' added successfully", kTranscriptionMarker},
    {"Custom word '{*}' removed successfully", kTranscriptionMarker},
};

constexpr std::string_view kKeptField = "{}";
constexpr std::string_view kPrivateField = "{*}";

struct FormPieces {
  std::vector<std::string_view> texts;  // fixed texts; field k lies between texts[k] and texts[k + 1]
  std::vector<bool> private_fields;
};

FormPieces split_form(std::string_view form) {
  FormPieces pieces;
  std::size_t position = 0;
  while (true) {
    auto kept = form.find(kKeptField, position);
    auto hidden = form.find(kPrivateField, position);
    auto at = std::min(kept, hidden);
    if (at == std::string_view::npos) {
      pieces.texts.push_back(form.substr(position));
      return pieces;
    }
    pieces.texts.push_back(form.substr(position, at - position));
    pieces.private_fields.push_back(at == hidden);
    position = at + (at == hidden ? kPrivateField.size() : kKeptField.size());
  }
}

// Finds the form in the line and replaces its private values. The start is the first occurrence
// of the opening text; kept values before the first private one end at the next fixed text and
// the closing text is its last occurrence, then kept values after the last private one are
// matched from the right. A delimiter inside a private value therefore never ends the match
// early; where two private values touch, the split between them may fall anywhere, but both
// are replaced.
std::optional<std::string> redact_message_form(std::string_view line, const MessageForm& form) {
  auto start = line.find(form.text.substr(0, form.text.find('{')));
  if (start == std::string_view::npos) return std::nullopt;
  const FormPieces pieces = split_form(form.text);
  const auto& texts = pieces.texts;
  const std::size_t fields = pieces.private_fields.size();

  std::vector<std::string_view> values(fields);
  std::size_t left = start + texts[0].size();
  std::size_t first = 0;
  for (; first < fields && !pieces.private_fields[first]; ++first) {
    auto end = line.find(texts[first + 1], left);
    if (texts[first + 1].empty() || end == std::string_view::npos) return std::nullopt;
    values[first] = line.substr(left, end - left);
    left = end + texts[first + 1].size();
  }
  if (first == fields) return std::nullopt;

  std::string_view closing = texts[fields];
  std::size_t right = line.size();
  std::size_t rest = line.size();
  bool closed = true;
  if (form.open_end) {
    // The form ends the line; without its closing text there, the last value was cut.
    closed = line.ends_with(closing) && line.size() - closing.size() >= left;
    if (closed) right = line.size() - closing.size();
  } else if (!closing.empty()) {
    auto at = line.rfind(closing);
    if (at == std::string_view::npos || at < left) return std::nullopt;
    right = at;
    rest = at + closing.size();
  }
  for (std::size_t field = fields - 1; field > first; --field) {
    auto at = line.substr(left, right - left).rfind(texts[field]);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t value = left + at + texts[field].size();
    values[field] = line.substr(value, right - value);
    right = left + at;
  }
  values[first] = line.substr(left, right - left);

  std::string out(line.substr(0, start + texts[0].size()));
  for (std::size_t field = 0; field < fields; ++field) {
    out += pieces.private_fields[field] ? form.marker : values[field];
    if (field + 1 < fields || closed) out += texts[field + 1];
  }
  out.append(line.substr(rest));
  return out;
}

std::optional<std::string> replace_after(std::string_view line, std::string_view prefix, std::string_view marker) {
  auto at = line.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t rest = at + prefix.size();
  if (rest == line.size()) return std::nullopt;
  std::string out(line.substr(0, rest));
  out += marker;
  return out;
}

// "42 chars" with an unsigned 64-bit count, an optional "+" allowed, blanks around ignored.
bool is_character_count(std::string_view rest) {
  std::vector<std::string_view> words;
  std::size_t offset = 0;
  std::size_t word_start = std::string_view::npos;
  while (offset < rest.size()) {
    std::size_t at = offset;
    auto cp = support::decode_utf8(rest, offset);
    if (!cp) offset = at + 1;
    bool blank = cp && support::is_white_space(*cp);
    if (blank && word_start != std::string_view::npos) {
      words.push_back(rest.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!blank && word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(rest.substr(word_start));
  if (words.size() != 2 || words[1] != "chars") return false;
  std::string_view number = words[0];
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return false;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size();
}

bool ends_address(std::optional<char32_t> cp) {
  if (!cp) return false;
  return *cp == '"' || *cp == '\'' || *cp == ')' || support::is_white_space(*cp);
}

// Copies the line; at each occurrence of the needle (searched from where copying resumed) the
// handler appends what stands for the text from there and says where copying resumes, or
// npos to drop the rest.
template <typename Handler>
std::string rewrite_occurrences(std::string_view line, std::string_view needle, Handler handle) {
  std::string out;
  std::size_t position = 0;
  while (true) {
    auto at = line.find(needle, position);
    if (at == std::string_view::npos) {
      out.append(line.substr(position));
      return out;
    }
    out.append(line.substr(position, at - position));
    position = handle(out, at);
    if (position == std::string_view::npos) return out;
  }
}

// Keeps every address up to its first "?" and replaces the rest of the address by the marker.
std::string redact_queries(std::string_view line, std::string_view scheme) {
  return rewrite_occurrences(line, scheme, [&](std::string& out, std::size_t start) {
    std::size_t end = start + scheme.size();
    while (end < line.size()) {
      std::size_t next = end;
      auto cp = support::decode_utf8(line, next);
      if (ends_address(cp)) break;
      end = cp ? next : end + 1;
    }
    std::string_view address = line.substr(start, end - start);
    auto query = address.find('?');
    out.append(address.substr(0, query));
    if (query != std::string_view::npos) out += kQueryMarker;
    return end;
  });
}

}  // namespace

std::optional<std::string> redact_between(std::string_view line, std::string_view prefix, std::string_view suffix,
                                          std::string_view marker) {
  auto at = line.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t inner = at + prefix.size();
  auto end = line.find(suffix, inner);
  if (end == std::string_view::npos) return std::nullopt;
  std::string out(line.substr(0, inner));
  out += marker;
  out.append(line.substr(end));
  return out;
}

std::optional<std::string> redact_after_prefix(std::string_view line, std::string_view prefix) {
  if (prefix == kCountedPrefix) {
    auto at = line.find(prefix);
    if (at != std::string_view::npos && is_character_count(line.substr(at + prefix.size()))) return std::nullopt;
  }
  return replace_after(line, prefix, kTranscriptionMarker);
}

std::string redact_user_paths(std::string_view line, std::string_view prefix, char separator) {
  return rewrite_occurrences(line, prefix, [&](std::string& out, std::size_t at) {
    std::size_t name = at + prefix.size();
    out.append(prefix);
    out += kUserMarker;
    auto end = line.find(separator, name);
    if (end == std::string_view::npos) return std::string_view::npos;
    out += separator;
    return end + 1;
  });
}

std::string redact_log_line(std::string_view input) {
  std::string line(input);
  for (const MessageForm& form : kMessageForms)
    if (auto changed = redact_message_form(line, form)) line = std::move(*changed);
  for (const Rule& rule : kRules) {
    std::optional<std::string> changed;
    switch (rule.shape) {
      case Shape::Between: changed = redact_between(line, rule.prefix, rule.suffix, rule.marker); break;
      case Shape::After: changed = replace_after(line, rule.prefix, rule.marker); break;
      case Shape::AfterCountKept: changed = redact_after_prefix(line, rule.prefix); break;
      case Shape::UserFolder:
        if (line.find(rule.prefix) != std::string::npos) changed = redact_user_paths(line, rule.prefix, rule.suffix[0]);
        break;
    }
    if (changed) line = std::move(*changed);
  }
  for (auto scheme : kSchemes)
    if (line.find(scheme) != std::string::npos) line = redact_queries(line, scheme);
  return line;
}

std::vector<std::string_view> redaction_triggers() {
  std::vector<std::string_view> triggers;
  for (const MessageForm& form : kMessageForms) triggers.push_back(form.text.substr(0, form.text.find('{')));
  for (const Rule& rule : kRules) triggers.push_back(rule.prefix);
  for (auto scheme : kSchemes) triggers.push_back(scheme);
  return triggers;
}

namespace {

// "[2026-12-14][03:00:00][" begins every record our log writes.
bool starts_record(std::string_view line) {
  constexpr std::string_view shape = kRecordStartShape;
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = line[i];
    if (shape[i] == 'd' ? !(c >= '0' && c <= '9') : c != shape[i]) return false;
  }
  return true;
}

}  // namespace

bool starts_log_record(std::string_view line) { return starts_record(line); }

std::string redact_log_text(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t position = 0; position < text.size();) {
    auto newline = text.find('\n', position);
    std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(position, end - position);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    position = newline == std::string_view::npos ? text.size() : newline + 1;
  }
  // A record written before line breaks were escaped goes on over the lines that follow it; the
  // rules see the record whole, so a value spread over several lines is replaced whole.
  std::string out;
  out.reserve(text.size());
  for (std::size_t first = 0; first < lines.size();) {
    std::size_t last = first + 1;
    if (starts_record(lines[first]))
      while (last < lines.size() && !starts_record(lines[last])) ++last;
    std::string record(lines[first]);
    for (std::size_t i = first + 1; i < last; ++i) (record += '\n') += lines[i];
    if (first > 0) out += '\n';
    out += redact_log_line(record);
    first = last;
  }
  if (text.ends_with('\n')) out += '\n';
  return out;
}

}  // namespace velloran::logging
