#pragma once
// Character classes and case mapping for the text clean-up. Properties come from ICU so that
// accented and non-Latin letters behave like ASCII ones.

#include <cstddef>
#include <string>
#include <string_view>

namespace velloran::services {

// One scalar value of a UTF-8 text with its byte range; a malformed byte stands alone as
// U+FFFD so that walking a text always advances.
struct TextChar {
  char32_t code_point;
  std::size_t begin;
  std::size_t end;
};

TextChar char_at(std::string_view text, std::size_t offset);
TextChar char_before(std::string_view text, std::size_t end);

template <typename Predicate>
bool any_char(std::string_view text, Predicate predicate) {
  for (std::size_t at = 0; at < text.size();) {
    TextChar c = char_at(text, at);
    if (predicate(c.code_point)) return true;
    at = c.end;
  }
  return false;
}

template <typename Predicate>
bool all_chars(std::string_view text, Predicate predicate) {
  return !any_char(text, [&](char32_t cp) { return !predicate(cp); });
}

// An ASCII letter or a character with the Unicode Alphabetic property.
bool is_letter(char32_t cp);
bool is_lowercase_letter(char32_t cp);
// Upper or lower case (Unicode Uppercase or Lowercase property).
bool is_cased_letter(char32_t cp);
// A letter, a number, or one of # ' + - (they belong to words like C#, don't, C++, e-mail).
bool is_word_character(char32_t cp);
// White space, comma, semicolon or colon.
bool is_edge_separator(char32_t cp);
bool is_sentence_end(char32_t cp);
// Closing marks that may follow a sentence end: " ' ) ] ` }
bool is_closer(char32_t cp);

// Full case mapping with the root locale: one character may map to several ("ß" to "SS").
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

}  // namespace velloran::services
