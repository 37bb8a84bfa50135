#pragma once
// The temporary file of one download attempt. The body arrives in pieces of a few kilobytes;
// they are gathered into large aligned blocks that the file's own thread writes straight to
// the disk, bypassing the page cache where the file system allows it. So the transfer neither
// waits for the disk nor copies the body a second time, and the one sync at the end finds
// almost nothing left to write.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/expected.h"
#include "support/file_descriptor.h"

namespace velloran::commands {

class PartFile {
 public:
  static constexpr std::size_t kBlock = 1024 * 1024;

  // Creates or truncates the file, readable by its owner only.
  static Expected<std::unique_ptr<PartFile>, std::string> create(const std::filesystem::path& path);

  // Stops the writer; blocks it had not written yet are dropped with the file.
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Fails with the error of an earlier block that could not be written.
  Expected<void, std::string> write(std::span<const std::byte> bytes);

  // Writes what is left and syncs: on disk before it gets the model's name, so a crash never
  // leaves a torn model in place.
  Expected<void, std::string> sync_and_close();

 private:
  struct FreeBlock {
    void operator()(std::byte* block) const;
  };
  using Block = std::unique_ptr<std::byte[], FreeBlock>;

  PartFile(support::FileDescriptor fd, bool direct);

  static Block new_block();
  Expected<void, std::string> hand_over_filled_block();
  void write_blocks();
  Expected<void, std::string> write_out(std::span<const std::byte> bytes);
  // From here on the bytes go through the page cache.
  Expected<void, std::string> stop_direct_writes();
  Expected<void, std::string> stop_writer();

  support::FileDescriptor fd_;
  // Cleared once the file system refuses a direct write; only the writer thread changes it
  // while it runs.
  bool direct_;
  Block filling_;
  std::size_t filled_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> filled_blocks_;
  std::vector<Block> spare_blocks_;
  std::optional<std::string> failure_;
  bool finishing_ = false;
  bool abandoned_ = false;
  std::thread writer_;
};

}  // namespace velloran::commands
