#include "services/text_unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "support/utf8.h"

namespace velloran::services {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_ascii_letter(char32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }

bool is_numeric(char32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
  }
}

template <typename Mapper>
std::string map_case(std::string_view text, Mapper mapper) {
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  mapper("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
  // The root locale never fails on valid input; keep the text rather than lose it.
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

}  // namespace

TextChar char_at(std::string_view text, std::size_t offset) {
  std::size_t next = offset;
  if (auto cp = support::decode_utf8(text, next)) return {*cp, offset, next};
  return {kReplacement, offset, offset + 1};
}

TextChar char_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  for (int steps = 0; start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++steps)
    --start;
  std::size_t probe = start;
  auto cp = support::decode_utf8(text, probe);
  if (cp && probe == end) return {*cp, start, end};
  return {kReplacement, end - 1, end};
}

bool is_letter(char32_t cp) { return is_ascii_letter(cp) || (cp >= 0xAA && u_isUAlphabetic(static_cast<UChar32>(cp))); }

bool is_lowercase_letter(char32_t cp) { return is_letter(cp) && u_isULowercase(static_cast<UChar32>(cp)); }

bool is_cased_letter(char32_t cp) {
  return is_letter(cp) && (u_isULowercase(static_cast<UChar32>(cp)) || u_isUUppercase(static_cast<UChar32>(cp)));
}

bool is_word_character(char32_t cp) {
  return is_letter(cp) || (cp >= '0' && cp <= '9') || is_numeric(cp) || cp == '#' || cp == '\'' || cp == '+' ||
         cp == '-';
}

bool is_edge_separator(char32_t cp) { return support::is_white_space(cp) || cp == ',' || cp == ';' || cp == ':'; }

bool is_sentence_end(char32_t cp) { return cp == '.' || cp == '!' || cp == '?'; }

bool is_closer(char32_t cp) {
  return cp == '"' || cp == '\'' || cp == ')' || cp == ']' || cp == '`' || cp == '}';
}

std::string to_lower(std::string_view text) {
  return map_case(text, [](auto&&... args) { icu::CaseMap::utf8ToLower(args...); });
}

std::string to_upper(std::string_view text) {
  return map_case(text, [](auto&&... args) { icu::CaseMap::utf8ToUpper(args...); });
}

}  // namespace velloran::services
