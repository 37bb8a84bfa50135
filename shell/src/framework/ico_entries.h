#pragma once
// Icon files whose images are PNG streams: the image loader reads such a stream, not the
// container, so the largest one is taken out first.

#include <cstdint>
#include <optional>
#include <span>

namespace velloran::framework {

// The PNG stream of the widest image of an icon file; nothing when the bytes are not an icon
// file or it holds no PNG image.
std::optional<std::span<const std::uint8_t>> largest_png_in_icon(std::span<const std::uint8_t> bytes);

}  // namespace velloran::framework
