#include "settings/text_bounds.h"

#include <fmt/format.h>

#include <algorithm>

#include "settings/app_settings.h"
#include "settings/settings_fields.h"
#include "support/utf8.h"

namespace velloran::settings {

namespace {

// A character takes at least one byte: a short text needs no count.
bool too_long(std::string_view text, std::size_t max_characters) {
  return text.size() > max_characters && support::count_scalar_values(text) > max_characters;
}

std::string exceeded(std::string_view name, std::size_t max_characters) {
  return fmt::format("{} cannot exceed {} characters", name, max_characters);
}

std::optional<std::string> text_fault(const FieldLength& length, std::string_view text) {
  if (too_long(text, length.max_characters)) return exceeded(length.name, length.max_characters);
  return std::nullopt;
}

// The refusal of the field's value beyond its length; for a list, of its count first.
std::optional<std::string> length_fault(const FieldLength& length, const std::string& text) {
  return text_fault(length, text);
}
std::optional<std::string> length_fault(const FieldLength& length, const std::optional<std::string>& text) {
  return text ? length_fault(length, *text) : std::nullopt;
}
std::optional<std::string> length_fault(const FieldLength& length, const std::vector<std::string>& words) {
  if (words.size() > length.max_words) return fmt::format("{} cannot exceed {} words", length.list_name, length.max_words);
  if (std::ranges::any_of(words, [&](const auto& word) { return too_long(word, length.max_characters); }))
    return exceeded(length.name, length.max_characters);
  return std::nullopt;
}
template <typename T>
std::optional<std::string> length_fault(const FieldLength&, const T&) {
  return std::nullopt;
}

// An over-long text takes its default; a list keeps the words that fit, up to its count.
template <typename T>
void repair_length(const FieldLength& length, T& value, const T& fallback) {
  if (length_fault(length, value)) value = fallback;
}
void repair_length(const FieldLength& length, std::vector<std::string>& words, const std::vector<std::string>&) {
  std::erase_if(words, [&](const auto& word) { return too_long(word, length.max_characters); });
  if (words.size() > length.max_words) words.resize(length.max_words);
}

}  // namespace

std::optional<std::string> hotkey_text_fault(std::string_view hotkey) {
  if (support::trim_white_space(hotkey).empty()) return std::string(kHotkeyField.blank);
  return text_fault(*kHotkeyField.length, hotkey);
}

std::optional<std::string> text_bound_fault(const AppSettings& settings) {
  for (const auto& field : kFields) {
    if (!field.length) continue;
    auto fault = std::visit([&](auto member) { return length_fault(*field.length, settings.*member); }, field.member);
    if (fault) return fault;
  }
  return std::nullopt;
}

void repair_text_bounds(AppSettings& settings, const AppSettings& defaults) {
  for (const auto& field : kFields)
    if (field.length)
      std::visit([&](auto member) { repair_length(*field.length, settings.*member, defaults.*member); }, field.member);
}

}  // namespace velloran::settings
