#pragma once
// The icon files of shell/icons, built into the program.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velloran::shell {

// The bytes of an embedded icon by its file name ("window-dark.ico"); none for another name.
std::optional<std::span<const std::uint8_t>> embedded_icon(std::string_view name);

}  // namespace velloran::shell
