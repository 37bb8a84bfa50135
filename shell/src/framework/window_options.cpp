#include "framework/window_options.h"

#include <fmt/format.h>

namespace velloran::framework {

Expected<void, std::string> set_icon(WindowOptions& options, Image icon) {
  const std::size_t expected_bytes = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected_bytes)
    return std::unexpected(fmt::format("invalid icon: {} bytes for {}x{} pixels", icon.rgba.size(), icon.width, icon.height));
  options.icon = std::move(icon);
  return {};
}

}  // namespace velloran::framework
