#pragma once
// Reading a plug-in command's arguments, with the framework's texts for what is missing.

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/json.h"
#include "support/expected.h"

namespace velloran::framework {

Expected<std::string, std::string> string_arg(const Json& args, std::string_view key, std::string_view command);
Expected<std::uint32_t, std::string> id_arg(const Json& args, std::string_view key, std::string_view command);

}  // namespace velloran::framework
