// The committed icon files: six 32-bit PNG images of 32, 16, 24, 48, 64 and 256 pixels, in
// that order, as the icon decoder and the tray expect.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_context/generate_context.h"
#include "whole_file_bytes.h"

namespace {

const std::filesystem::path kIcons = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shell" / "icons";

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  const std::string text = velloran::fixtures::file_text(path);
  return {text.begin(), text.end()};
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
                                           "tray-dark-update.ico", "icon.ico"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
                           return name;
                         });

// The application's packaging icons as the context lists them: PNG files of their sizes, and
// an .icns container whose entries are PNG images of the sizes their types stand for.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<PngSize> png_size(const std::vector<unsigned char>& bytes, std::size_t at = 0) {
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < at + 24 || !std::equal(std::begin(signature), std::end(signature), bytes.begin() + at)) {
    return std::nullopt;
  }
  return PngSize{big32(bytes, at + 16), big32(bytes, at + 20)};
}

TEST(ApplicationIcons, EveryListedIconIsWhatItsNameSays) {
  const auto context = velloran::app_context::generate_context();
  ASSERT_EQ(context.config.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png", "icons/icon.icns",
                                                            "icons/icon.ico"}));
  const std::pair<const char*, std::uint32_t> pngs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [file, side] : pngs) {
    const auto size = png_size(read_file(kIcons / file));
    ASSERT_TRUE(size) << file;
    EXPECT_EQ(size->width, side) << file;
    EXPECT_EQ(size->height, side) << file;
  }

  const auto icns = read_file(kIcons / "icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  EXPECT_EQ(big32(icns, 4), icns.size());
  const std::map<std::string, std::uint32_t> sides = {{"ic11", 32}, {"ic12", 64},  {"ic07", 128}, {"ic13", 256},
                                                      {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024}};
  std::size_t entries = 0;
  for (std::size_t at = 8; at < icns.size(); ++entries) {
    ASSERT_LE(at + 8, icns.size());
    const std::string type(icns.begin() + at, icns.begin() + at + 4);
    const std::uint32_t length = big32(icns, at + 4);
    ASSERT_GT(length, 8u) << type;
    ASSERT_LE(at + length, icns.size()) << type;
    ASSERT_TRUE(sides.contains(type)) << type;
    const auto size = png_size(icns, at + 8);
    ASSERT_TRUE(size) << type << " is not PNG-compressed";
    EXPECT_EQ(size->width, sides.at(type)) << type;
    EXPECT_EQ(size->height, sides.at(type)) << type;
    at += length;
  }
  EXPECT_GT(entries, 0u);
}

}  // namespace
