#include "settings/text_bounds.h"

#include <fmt/format.h>

#include <algorithm>

#include "settings/app_settings.h"
#include "support/utf8.h"

namespace velloran::settings {

namespace {

using Text = std::optional<std::string_view>;  // nothing: the setting is absent

struct TextBound {
  std::string_view field;  // as the refusal names it
  std::size_t max_characters;
  Text (*text)(const AppSettings&);
  void (*repair)(AppSettings&, const AppSettings& defaults);
};

Text present(const std::optional<std::string>& text) { return text ? Text(*text) : std::nullopt; }

// In the record's order; the first text beyond its bound is the one reported.
constexpr TextBound kTexts[] = {
    {"Hotkey", kMaxHotkeyCharacters, [](const AppSettings& s) -> Text { return s.hotkey; },
     [](AppSettings& s, const AppSettings& d) { s.hotkey = d.hotkey; }},
    {"Selected microphone", kMaxDeviceNameCharacters, [](const AppSettings& s) { return present(s.selected_microphone); },
     [](AppSettings& s, const AppSettings& d) { s.selected_microphone = d.selected_microphone; }},
    {"Model path", kMaxModelPathCharacters, [](const AppSettings& s) { return present(s.model_path); },
     [](AppSettings& s, const AppSettings& d) { s.model_path = d.model_path; }},
    {"Selected language", kMaxLanguageCharacters, [](const AppSettings& s) -> Text { return s.selected_language; },
     [](AppSettings& s, const AppSettings& d) { s.selected_language = d.selected_language; }},
    {"Selected output device", kMaxDeviceNameCharacters,
     [](const AppSettings& s) { return present(s.selected_output_device); },
     [](AppSettings& s, const AppSettings& d) { s.selected_output_device = d.selected_output_device; }},
};

// A character takes at least one byte: a short text needs no count.
bool too_long(std::string_view text, std::size_t max_characters) {
  return text.size() > max_characters && support::count_scalar_values(text) > max_characters;
}

bool too_long(const TextBound& bound, const AppSettings& settings) {
  auto text = bound.text(settings);
  return text && too_long(*text, bound.max_characters);
}

bool word_too_long(const std::string& word) { return too_long(word, kMaxCustomWordCharacters); }

std::string exceeded(std::string_view field, std::size_t max_characters) {
  return fmt::format("{} cannot exceed {} characters", field, max_characters);
}

}  // namespace

std::optional<std::string> hotkey_bound_fault(std::string_view hotkey) {
  if (too_long(hotkey, kMaxHotkeyCharacters)) return exceeded("Hotkey", kMaxHotkeyCharacters);
  return std::nullopt;
}

std::optional<std::string> text_bound_fault(const AppSettings& settings) {
  for (const auto& bound : kTexts)
    if (too_long(bound, settings)) return exceeded(bound.field, bound.max_characters);
  if (settings.custom_words.size() > kMaxCustomWords)
    return fmt::format("Custom words cannot exceed {} words", kMaxCustomWords);
  if (std::ranges::any_of(settings.custom_words, word_too_long)) return exceeded("Custom word", kMaxCustomWordCharacters);
  return std::nullopt;
}

void repair_text_bounds(AppSettings& settings, const AppSettings& defaults) {
  for (const auto& bound : kTexts)
    if (too_long(bound, settings)) bound.repair(settings, defaults);
  std::erase_if(settings.custom_words, word_too_long);
  if (settings.custom_words.size() > kMaxCustomWords) settings.custom_words.resize(kMaxCustomWords);
}

}  // namespace velloran::settings
