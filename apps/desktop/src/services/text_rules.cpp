#include "services/text_rules.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "services/text_unicode.h"
#include "services/text_words.h"

namespace velloran::services {

namespace {

constexpr std::array<std::string_view, 27> kRepetitionKept = {
    "do",  "go",  "if",  "in",  "is",   "no",   "of",   "ok",   "on",   "or",   "so",   "to",   "and",    "but",
    "did", "for", "had", "was", "yes",  "does", "okay", "that", "then", "very", "were", "yeah", "really",
};

constexpr std::array<std::string_view, 5> kFillers = {"um", "uh", "er", "uhm", "erm"};

template <typename List>
bool contains(const List& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

std::vector<std::string> lowered(std::span<const std::string> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const auto& word : words) out.push_back(to_lower(word));
  return out;
}

bool is_letters_only(std::string_view text) { return !text.empty() && all_chars(text, is_letter); }

bool repeats(std::string_view previous, std::string_view word) {
  WordAffixes prev = split_word_affixes(previous);
  WordAffixes cur = split_word_affixes(word);
  if (!prev.trailing.empty() || !cur.leading.empty()) return false;
  if (!is_letters_only(prev.core) || !is_letters_only(cur.core)) return false;
  std::string prev_core = to_lower(prev.core);
  return prev_core == to_lower(cur.core) && !contains(kRepetitionKept, prev_core);
}

// Capitalized ("Um") or lower-case ("um") only: a shouted "UM" may be meant.
bool has_filler_casing(std::string_view word) {
  TextChar first = char_at(word, 0);
  return is_cased_letter(first.code_point) && all_chars(word.substr(first.end), is_lowercase_letter);
}

bool is_filler(std::string_view word, std::span<const std::string> custom_lowered) {
  WordAffixes parts = split_word_affixes(word);
  if (!parts.leading.empty() || !parts.trailing.empty() || parts.core.empty()) return false;
  std::string core = to_lower(parts.core);
  return !contains(custom_lowered, core) && has_filler_casing(parts.core) && contains(kFillers, core);
}

std::optional<std::size_t> find_index(std::span<const std::string> list, std::string_view word) {
  auto it = std::find(list.begin(), list.end(), word);
  if (it == list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

std::string custom_form(const std::string& custom_word, bool capitalize) {
  if (capitalize && all_chars(custom_word, is_lowercase_letter)) return capitalize_first_letter(custom_word);
  return custom_word;
}

std::string replace_custom_word(std::string_view word, std::span<const std::string> custom_words,
                                std::span<const std::string> custom_lowered, bool capitalize) {
  if (auto index = find_index(custom_lowered, to_lower(word))) return custom_form(custom_words[*index], capitalize);
  WordAffixes parts = split_word_affixes(word);
  if (!parts.core.empty()) {
    if (auto index = find_index(custom_lowered, to_lower(parts.core))) {
      std::string out(parts.leading);
      out += custom_form(custom_words[*index], capitalize);
      out += parts.trailing;
      return out;
    }
  }
  return std::string(word);
}

}  // namespace

std::string merge_repeated_words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view word : split_white_space(text)) {
    if (!out.empty() && repeats(out.back(), word)) {
      // The previous word has no trailing punctuation, so the merge only adds the current one's.
      out.back() += split_word_affixes(word).trailing;
    } else {
      out.emplace_back(word);
    }
  }
  return join_words(std::span<const std::string>(out));
}

bool is_english(std::string_view language) {
  std::string code = to_lower(language);
  std::replace(code.begin(), code.end(), '_', '-');
  return code == "en" || code.starts_with("en-");
}

std::string drop_filler_words(std::string_view text, std::span<const std::string> custom_words) {
  std::vector<std::string> custom_lowered = lowered(custom_words);
  std::vector<std::string_view> kept;
  for (std::string_view word : split_white_space(text))
    if (!is_filler(word, custom_lowered)) kept.push_back(word);
  return join_words(std::span<const std::string_view>(kept));
}

std::string add_final_period(std::string_view text) {
  TextEnding ending = text_ending(text);
  if (ending.ends_sentence) return std::string(text);
  std::size_t words = split_white_space(text).size();
  bool has_letter = any_char(text, is_letter);
  if (words < 4 && !(words >= 2 && has_letter)) return std::string(text);
  std::string out(text.substr(0, ending.closers_begin));
  out += '.';
  out += text.substr(ending.closers_begin);
  return out;
}

std::string apply_text_rules(std::string_view text, std::string_view language,
                             std::span<const std::string> custom_words) {
  std::string result = merge_repeated_words(normalize_text(text));
  if (is_english(language)) result = drop_filler_words(result, custom_words);
  return add_final_period(capitalize_first_letter(result));
}

std::string apply_custom_words(std::string_view text, std::span<const std::string> custom_words) {
  std::vector<std::string> custom_lowered = lowered(custom_words);
  std::vector<std::string> out;
  bool capitalize_next = true;
  for (std::string_view word : split_white_space(text)) {
    std::string replaced = replace_custom_word(word, custom_words, custom_lowered, capitalize_next);
    if (text_ending(replaced).ends_sentence)
      capitalize_next = true;
    else if (any_char(replaced, is_letter))
      capitalize_next = false;
    out.push_back(std::move(replaced));
  }
  return join_words(std::span<const std::string>(out));
}

}  // namespace velloran::services
