#include "framework/app_context.h"

#include <fmt/format.h>

namespace velloran::framework {

std::string SemanticVersion::to_string() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace velloran::framework
