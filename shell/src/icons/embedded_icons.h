#pragma once
// The icon files of shell/icons, built into the program.

#include <cstdint>
#include <span>
#include <string_view>

namespace velloran::icons {

// The bytes of the file of that name ("window-dark.ico"); empty when there is none.
std::span<const std::uint8_t> embedded_file(std::string_view name);

}  // namespace velloran::icons
