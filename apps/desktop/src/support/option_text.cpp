#include "support/option_text.h"

#include "support/utf8.h"

namespace velloran::support {

std::string option_text(const std::optional<std::string>& value) {
  return value ? fmt::format("Some({})", quoted_literal(*value)) : std::string("None");
}

}  // namespace velloran::support
