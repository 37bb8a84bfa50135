#pragma once
// The hand-written clean-up rules, each a pure function from text to text, in the order
// apply_text_rules runs them.

#include <span>
#include <string>
#include <string_view>

namespace velloran::services {

// A word spoken twice in a row is kept once, unless it is one of the short words people
// really do repeat ("that that", "no no").
std::string merge_repeated_words(std::string_view text);

// "en", "en-US", "en_GB" and the like, in any case.
bool is_english(std::string_view language);
// Drops um, uh, er, uhm, erm standing alone, unless the user made one of them a custom word.
std::string drop_filler_words(std::string_view text, std::span<const std::string> custom_words);

// Closes a text of several words with a period, inside any trailing closers.
std::string add_final_period(std::string_view text);

// Normalize, repeated words, fillers (English only), first capital, final period.
std::string apply_text_rules(std::string_view text, std::string_view language,
                             std::span<const std::string> custom_words);

// Gives words matching a custom word (ignoring case) the custom word's spelling; an all
// lower-case custom word is capitalized where a sentence begins.
std::string apply_custom_words(std::string_view text, std::span<const std::string> custom_words);

}  // namespace velloran::services
