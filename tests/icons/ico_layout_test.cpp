// The committed icon files: six 32-bit PNG images of 32, 16, 24, 48, 64 and 256 pixels, in
// that order, as the icon decoder and the tray expect.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kIcons = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shell" / "icons";

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t little(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b.at(at + i);
  return value;
}
std::uint32_t big32(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

class IconFile : public ::testing::TestWithParam<const char*> {};

TEST_P(IconFile, HoldsSixTrueColourPngImagesInTheExpectedOrder) {
  const auto bytes = read_file(kIcons / GetParam());
  ASSERT_GE(bytes.size(), 6u) << "missing or empty: " << GetParam();
  EXPECT_EQ(little(bytes, 0, 2), 0u);
  EXPECT_EQ(little(bytes, 2, 2), 1u) << "not an icon file";
  ASSERT_EQ(little(bytes, 4, 2), 6u);
  const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
  const unsigned char png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t size = little(bytes, entry + 8, 4);
    const std::uint32_t offset = little(bytes, entry + 12, 4);
    ASSERT_LE(std::size_t(offset) + size, bytes.size());
    // The directory says 0 for 256 pixels.
    EXPECT_EQ(bytes[entry] == 0 ? 256u : bytes[entry], sizes[i]);
    EXPECT_EQ(bytes[entry + 1] == 0 ? 256u : bytes[entry + 1], sizes[i]);
    ASSERT_TRUE(std::equal(std::begin(png_signature), std::end(png_signature), bytes.begin() + offset))
        << "image is not PNG-compressed";
    // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
    EXPECT_EQ(big32(bytes, offset + 16), sizes[i]);
    EXPECT_EQ(big32(bytes, offset + 20), sizes[i]);
    EXPECT_EQ(bytes.at(offset + 24), 8);
    EXPECT_EQ(bytes.at(offset + 25), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Icons, IconFile,
                         ::testing::Values("window-light.ico", "window-dark.ico", "tray-light-update.ico",
                                           "tray-dark-update.ico"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
                           return name;
                         });

}  // namespace
