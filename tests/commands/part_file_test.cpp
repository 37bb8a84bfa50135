#include "commands/part_file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/expected.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

namespace velloran::commands {
namespace {

constexpr std::size_t kBlock = PartFile::kBlock;

std::vector<std::byte> numbered_bytes(std::size_t length) {
  std::vector<std::byte> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::byte>((i * 131 + i / 4099) & 0xff);
  return bytes;
}

std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  const std::string text = fixtures::file_text(path);
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  return {first, first + text.size()};
}

// Whole blocks go to the writer thread and the short rest is written at the end; every split of
// the body must come back byte for byte, more blocks than are in flight at once included.
TEST(PartFileTest, EveryPieceArrivesInOrderWhateverTheSplit) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t piece;
  };
  const Case cases[] = {
      {"empty", 0, 16384},
      {"one_byte", 1, 16384},
      {"just_under_a_block", kBlock - 1, 16384},
      {"one_block", kBlock, 16384},
      {"just_over_a_block", kBlock + 1, 16384},
      {"many_blocks_odd_pieces", 9 * kBlock + 17, 16381},
      {"byte_by_byte", 2 * kBlock + 3, 1},
      {"pieces_larger_than_a_block", 7 * kBlock + 5, 3 * kBlock + 1},
  };
  fixtures::TempDir dir("part-file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.path() / c.name;
    const auto body = numbered_bytes(c.length);
    auto file = PartFile::create(path);
    ASSERT_TRUE(file.has_value()) << file.error();
    for (std::size_t at = 0; at < body.size(); at += c.piece) {
      const auto piece = std::span(body).subspan(at, std::min(c.piece, body.size() - at));
      ASSERT_TRUE((*file)->write(piece).has_value());
    }
    ASSERT_TRUE((*file)->sync_and_close().has_value());
    EXPECT_TRUE(read_bytes(path) == body);
  }
}

// A device that takes no direct writes and has no room: the failure of a block the writer
// thread had must reach the transfer, which neither hangs nor reports success.
TEST(PartFileTest, AFailedWriteStopsTheTransferWithItsError) {
  const auto body = numbered_bytes(12 * kBlock);
  {
    auto file = PartFile::create("/dev/full");
    ASSERT_TRUE(file.has_value()) << file.error();
    Expected<void, std::string> written;
    for (std::size_t at = 0; at < body.size() && written; at += 16384)
      written = (*file)->write(std::span(body).subspan(at, 16384));
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("No space left"), std::string::npos) << written.error();
  }
  {
    auto file = PartFile::create("/dev/full");
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_TRUE((*file)->write(std::span(body).first(100)).has_value());
    const auto closed = (*file)->sync_and_close();
    ASSERT_FALSE(closed.has_value());
    EXPECT_NE(closed.error().find("No space left"), std::string::npos) << closed.error();
  }
}

// A transfer cut off mid-way drops the file while blocks are still queued.
TEST(PartFileTest, AFileDroppedBeforeItsEndStopsItsWriter) {
  fixtures::TempDir dir("part-file");
  const auto body = numbered_bytes(6 * kBlock);
  for (int round = 0; round < 20; ++round) {
    auto file = PartFile::create(dir.path() / "dropped");
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_TRUE((*file)->write(body).has_value());
  }
}

}  // namespace
}  // namespace velloran::commands
