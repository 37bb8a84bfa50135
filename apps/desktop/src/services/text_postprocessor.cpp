#include "services/text_postprocessor.h"

#include <algorithm>
#include <array>

#include "services/text_words.h"
#include "support/log.h"
#include "support/utf8.h"

namespace velloran::services {

namespace {

constexpr std::string_view kLogTarget = "services::text_postprocessor";

constexpr std::array<std::string_view, 10> kCodeMarkers = {
    "://", "::", "->", "=>", "fn ", "{", "}", "();", "println!", "#include",
};

constexpr std::string_view kCodeSymbols = "<=>[\\]{}";

// A phrase in backquotes reads as inline code; a single backquoted word does not.
bool is_backquoted_phrase(std::string_view text) {
  std::string_view trimmed = support::trim_white_space(text);
  if (support::count_scalar_values(trimmed) < 2 || trimmed.front() != '`' || trimmed.back() != '`') return false;
  return trimmed.substr(1, trimmed.size() - 2).find(' ') != std::string_view::npos;
}

}  // namespace

bool looks_like_code(std::string_view text) {
  if (std::any_of(kCodeMarkers.begin(), kCodeMarkers.end(),
                  [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; }))
    return true;
  // The symbols are ASCII, so counting bytes counts characters.
  auto symbols = std::count_if(text.begin(), text.end(),
                               [](char c) { return kCodeSymbols.find(c) != std::string_view::npos; });
  if (symbols >= 2) return true;
  return is_backquoted_phrase(text);
}

std::string TextPostProcessor::process(std::string_view text, const PostProcessingOptions& options) {
  if (!options.enabled) return std::string(text);
  if (support::trim_white_space(text).empty()) return {};
  if (looks_like_code(text)) return std::string(text);
  if (options.method == settings::TextPostProcessingMethod::NlpRule)
    log::warn(kLogTarget,
              "[TEXT_POST_PROCESSOR] Nlprule requested for language '{}' but this hotfix build is using regex fallback",
              support::log_value(options.language));
  std::string result = apply_text_rules(normalize_text(text), options.language, options.custom_words);
  if (!options.custom_words.empty()) result = apply_custom_words(result, options.custom_words);
  return result;
}

}  // namespace velloran::services
