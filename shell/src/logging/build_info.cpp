#include "logging/build_info.h"

namespace velloran::logging {

std::string_view app_version() { return VELLORAN_APP_VERSION; }
std::string_view support_address() { return VELLORAN_SUPPORT_EMAIL; }

}  // namespace velloran::logging
