#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace velloran::framework {

// ASCII letters, digits and "-/:_" only; otherwise "invalid event name: {}".
std::expected<void, std::string> check_event_name(std::string_view event);

}  // namespace velloran::framework
