#include "settings/enums.h"

#include <algorithm>
#include <array>
#include <utility>

#include "settings/log_targets.h"
#include "settings/model_file_names.h"
#include "support/log.h"
#include "support/unicode_case.h"

namespace velloran::settings {

namespace {

constexpr std::string_view kTarget = kSettingsLogTarget;

// The full default lower-case mapping: the Kelvin sign becomes k, so "PUSHTOTAL\u212A" reads.
using support::unicode_lower;

bool equal_ascii_folded(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

using generated::kModelFileNames;

// Every model has its names in the list, and a first one to be downloaded under.
constexpr bool each_model_named() {
  for (std::size_t variant = 0; variant < EnumWords<WhisperModel>::wire.size(); ++variant) {
    bool named = false;
    for (const auto& range : generated::kModelFileRanges)
      named = named || (range.model == static_cast<WhisperModel>(variant) && range.count > 0);
    if (!named) return false;
  }
  return true;
}
static_assert(each_model_named(), "a model has no file name in settings/model_files.list");

}  // namespace

std::string unknown_variant_message(std::string_view word, std::span<const std::string_view> words) {
  std::string expected;
  if (words.size() == 2) {
    expected = fmt::format("`{}` or `{}`", words[0], words[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < words.size(); ++i) expected += fmt::format("{}`{}`", i ? ", " : "", words[i]);
  }
  return fmt::format("unknown variant `{}`, expected {}", word, expected);
}

Expected<std::size_t, std::string> strict_variant_index(std::string_view word,
                                                            std::span<const std::string_view> words) {
  auto it = std::find(words.begin(), words.end(), word);
  if (it == words.end()) return std::unexpected(unknown_variant_message(word, words));
  return static_cast<std::size_t>(it - words.begin());
}

Expected<RecordingMode, std::string> recording_mode_from_string(std::string_view text) {
  if (auto mode = variant_spelled<RecordingMode>(unicode_lower(text))) return *mode;
  return std::unexpected(unknown_variant_message(text, EnumWords<RecordingMode>::wire));
}

RecordingMode recording_mode_from_bool(bool toggle) { return toggle ? RecordingMode::Toggle : RecordingMode::PushToTalk; }

PasteMethod paste_method_from_string(std::string_view text) {
  auto lower = unicode_lower(text);
  if (auto method = variant_spelled<PasteMethod>(lower)) return *method;
  if (lower == "direct_input" || lower == "directinput") {
    log::info(kTarget, "[SETTINGS] Migrating deprecated DirectInput paste method to CtrlV");
    return PasteMethod::CtrlV;
  }
  log::warn(kTarget, "[SETTINGS] Unknown paste method '{}', defaulting to Smart", support::log_value(text));
  return PasteMethod::Smart;
}

TextPostProcessingMethod text_post_processing_method_from_string(std::string_view text) {
  if (auto method = variant_spelled<TextPostProcessingMethod>(unicode_lower(text))) return *method;
  log::warn(kTarget, "[SETTINGS] Unknown text post-processing method '{}', defaulting to Auto", support::log_value(text));
  return TextPostProcessingMethod::Auto;
}

std::span<const std::string_view> all_whisper_model_file_names() { return kModelFileNames; }

std::span<const std::string_view> whisper_model_file_names(WhisperModel model) {
  for (const auto& range : generated::kModelFileRanges)
    if (range.model == model) return std::span(kModelFileNames).subspan(range.first, range.count);
  return {};
}

bool whisper_model_matches_file_name(WhisperModel model, std::string_view file_name) {
  auto names = whisper_model_file_names(model);
  return std::any_of(names.begin(), names.end(), [&](std::string_view known) { return equal_ascii_folded(known, file_name); });
}

std::optional<WhisperModel> whisper_model_from_file_name(std::string_view file_name) {
  for (auto model : {WhisperModel::Small, WhisperModel::Turbo})
    if (whisper_model_matches_file_name(model, file_name)) return model;
  return std::nullopt;
}

}  // namespace velloran::settings
