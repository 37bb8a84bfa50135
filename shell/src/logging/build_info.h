#pragma once
// Values fixed when the program is built.

#include <string_view>

namespace velloran::logging {

// "1.0.15"
std::string_view app_version();
// The recipient of the support message (the VELLORAN_SUPPORT_EMAIL build setting).
std::string_view support_address();

}  // namespace velloran::logging
