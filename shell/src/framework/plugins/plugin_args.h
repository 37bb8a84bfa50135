#pragma once
// Reading a plug-in command's arguments, with the framework's texts for what is missing.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "framework/json.h"

namespace velloran::framework {

std::expected<std::string, std::string> string_arg(const Json& args, std::string_view key, std::string_view command);
std::expected<std::uint32_t, std::string> id_arg(const Json& args, std::string_view key, std::string_view command);

}  // namespace velloran::framework
