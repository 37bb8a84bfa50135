#pragma once
// Cleans recognised text before it is inserted and stored. Text that looks like program code
// is left exactly as recognised.

#include <string>
#include <string_view>
#include <vector>

#include "services/text_rules.h"
#include "settings/enums.h"

namespace velloran::services {

struct PostProcessingOptions {
  std::string language{settings::kDetectLanguage};  // selected_language as stored
  bool enabled = true;
  settings::TextPostProcessingMethod method = settings::TextPostProcessingMethod::Auto;
  std::vector<std::string> custom_words;
};

bool looks_like_code(std::string_view text);

class TextPostProcessor {
 public:
  // Stateless and infallible; every method runs the same rule pass.
  static std::string process(std::string_view text, const PostProcessingOptions& options);
};

}  // namespace velloran::services
