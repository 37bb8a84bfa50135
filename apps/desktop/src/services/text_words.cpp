#include "services/text_words.h"

#include "services/text_unicode.h"
#include "support/utf8.h"

namespace velloran::services {

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_begin = 0;
  for (std::size_t at = 0; at < text.size();) {
    TextChar c = char_at(text, at);
    if (support::is_white_space(c.code_point)) {
      if (c.begin > word_begin) words.push_back(text.substr(word_begin, c.begin - word_begin));
      word_begin = c.end;
    }
    at = c.end;
  }
  if (text.size() > word_begin) words.push_back(text.substr(word_begin));
  return words;
}

std::string normalize_text(std::string_view text) {
  auto words = split_white_space(text);
  std::string joined = join_words(std::span<const std::string_view>(words));
  std::string_view view = joined;
  std::size_t begin = 0;
  while (begin < view.size()) {
    TextChar c = char_at(view, begin);
    if (!is_edge_separator(c.code_point)) break;
    begin = c.end;
  }
  std::size_t end = view.size();
  while (end > begin) {
    TextChar c = char_before(view, end);
    if (!is_edge_separator(c.code_point)) break;
    end = c.begin;
  }
  return std::string(view.substr(begin, end - begin));
}

WordAffixes split_word_affixes(std::string_view word) {
  std::size_t core_begin = word.size();
  for (std::size_t at = 0; at < word.size();) {
    TextChar c = char_at(word, at);
    if (is_word_character(c.code_point)) {
      core_begin = c.begin;
      break;
    }
    at = c.end;
  }
  if (core_begin == word.size()) return {word, {}, {}};
  std::size_t core_end = word.size();
  while (core_end > core_begin) {
    TextChar c = char_before(word, core_end);
    if (is_word_character(c.code_point)) break;
    core_end = c.begin;
  }
  return {word.substr(0, core_begin), word.substr(core_begin, core_end - core_begin), word.substr(core_end)};
}

std::string capitalize_first_letter(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    TextChar c = char_at(text, at);
    if (is_letter(c.code_point)) {
      std::string out(text.substr(0, c.begin));
      out += to_upper(text.substr(c.begin, c.end - c.begin));
      out += text.substr(c.end);
      return out;
    }
    at = c.end;
  }
  return std::string(text);
}

TextEnding text_ending(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    TextChar c = char_before(text, end);
    if (!support::is_white_space(c.code_point)) break;
    end = c.begin;
  }
  while (end > 0) {
    TextChar c = char_before(text, end);
    if (!is_closer(c.code_point)) break;
    end = c.begin;
  }
  return {end, end > 0 && is_sentence_end(char_before(text, end).code_point)};
}

}  // namespace velloran::services
