// The embedded default window icon against gdk-pixbuf's own reading of the application icon.

#include "app_context/default_window_icon.h"
#include "whole_file_bytes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace velloran::tests {
namespace {

std::uint32_t little32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t(bytes.at(at)) | std::uint32_t(bytes.at(at + 1)) << 8 | std::uint32_t(bytes.at(at + 2)) << 16 |
         std::uint32_t(bytes.at(at + 3)) << 24;
}

TEST(DefaultWindowIcon, IsTheFirstImageOfTheApplicationIcon) {
  const std::string text = fixtures::file_text(VELLORAN_APP_ICON);
  const std::vector<std::uint8_t> ico(text.begin(), text.end());
  ASSERT_GE(ico.size(), 22u);
  const std::uint32_t size = little32(ico, 14);
  const std::uint32_t offset = little32(ico, 18);
  ASSERT_LE(std::size_t(offset) + size, ico.size());

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, ico.data() + offset, size, nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(gdk_pixbuf_loader_get_pixbuf(loader), FALSE, 0, 0, 0);
  g_object_unref(loader);
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  std::vector<std::uint8_t> decoded;
  for (int row = 0; row < height; ++row) {
    const guint8* start = gdk_pixbuf_read_pixels(pixbuf) + std::size_t(row) * stride;
    decoded.insert(decoded.end(), start, start + width * 4);
  }
  g_object_unref(pixbuf);

  const auto icon = app_context::default_window_icon();
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba, decoded);
}

}  // namespace
}  // namespace velloran::tests
