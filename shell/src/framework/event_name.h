#pragma once

#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::framework {

// ASCII letters, digits and "-/:_" only; otherwise "invalid event name: {}".
Expected<void, std::string> check_event_name(std::string_view event);

}  // namespace velloran::framework
