// The image loader reads PNG streams, so the widest PNG image is taken out of an icon file.

#include <gtest/gtest.h>

#include <vector>

#include "framework/ico_entries.h"
#include "icons/embedded_icons.h"

namespace velloran::framework {
namespace {

std::uint32_t png_width(std::span<const std::uint8_t> png) {
  // The IHDR chunk follows the signature: length, type, then the width big-endian.
  return std::uint32_t(png[16]) << 24 | std::uint32_t(png[17]) << 16 | std::uint32_t(png[18]) << 8 | png[19];
}

TEST(LargestPngInIcon, EveryEmbeddedIconGivesItsWidestImage) {
  for (const char* name : {"window-light.ico", "window-dark.ico", "tray-light-update.ico", "tray-dark-update.ico"}) {
    auto png = largest_png_in_icon(*shell::embedded_icon(name));
    ASSERT_TRUE(png) << name;
    EXPECT_EQ(png_width(*png), 256u) << name;
  }
}

TEST(LargestPngInIcon, OtherOrDamagedDataGivesNothing) {
  const auto icon = *shell::embedded_icon("window-light.ico");
  std::vector<std::uint8_t> truncated(icon.begin(), icon.begin() + 40);
  std::vector<std::uint8_t> not_an_icon{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  for (const auto& bytes : {truncated, not_an_icon, std::vector<std::uint8_t>{}})
    EXPECT_FALSE(largest_png_in_icon(bytes));
}

}  // namespace
}  // namespace velloran::framework
