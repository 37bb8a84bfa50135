#pragma once

#include <string_view>

namespace velloran::shell {

// Log target of the shell's root module.
inline constexpr std::string_view kRootLogTarget = "shell";

}  // namespace velloran::shell
