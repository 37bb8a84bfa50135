#pragma once
// Splitting text into words and words into punctuation and core, shared by the clean-up rules.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::services {

// Pieces between runs of Unicode white space; never an empty piece.
std::vector<std::string_view> split_white_space(std::string_view text);

template <typename Word>
std::string join_words(std::span<const Word> words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// White space runs become single spaces; white space, commas, semicolons and colons go from
// both ends.
std::string normalize_text(std::string_view text);

// A word as leading punctuation, core (first to last word character) and trailing punctuation.
// A word without any word character is all leading punctuation.
struct WordAffixes {
  std::string_view leading;
  std::string_view core;
  std::string_view trailing;
};
WordAffixes split_word_affixes(std::string_view word);

// The first letter, wherever it stands, replaced by its full upper-case mapping.
std::string capitalize_first_letter(std::string_view text);

// Where the run of closers at the end of the text starts (trailing white space skipped first),
// and whether a sentence end stands right before it.
struct TextEnding {
  std::size_t closers_begin;
  bool ends_sentence;
};
TextEnding text_ending(std::string_view text);

}  // namespace velloran::services
