#include "support/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace velloran::support {

std::string unicode_lower(std::string_view utf8) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

}  // namespace velloran::support
