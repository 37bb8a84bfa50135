#pragma once
// What a capture device's name tells about it.

#include <optional>
#include <string>
#include <string_view>

namespace velloran::managers {

// Full Unicode lower-casing, independent of the locale.
std::string lower_case(std::string_view text);

// A device that carries system audio rather than a microphone (a loopback or virtual cable).
// ASCII letters only are folded; an absent or blank name is not loopback-like.
bool is_loopback_device_name(const std::optional<std::string>& name);

// A virtual device that the microphone listing leaves out.
bool is_virtual_device_name(std::string_view name);

}  // namespace velloran::managers
