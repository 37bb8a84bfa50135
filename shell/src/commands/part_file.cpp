#include "commands/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/io_error.h"

namespace velloran::commands {

namespace {

// Direct writes need buffers, lengths and offsets aligned to the device's block; a page covers
// the block sizes in use.
constexpr std::size_t kAlignment = 4096;
// One being filled, the rest written or waiting: the transfer goes on while the disk is busy.
constexpr std::size_t kBlockCount = 4;

std::string errno_text(int error) { return IoError::from_errno(error).message(); }

}  // namespace

void PartFile::FreeBlock::operator()(std::byte* block) const { std::free(block); }

PartFile::Block PartFile::new_block() {
  void* memory = std::aligned_alloc(kAlignment, kBlock);
  if (memory == nullptr) throw std::bad_alloc();
  return Block(static_cast<std::byte*>(memory));
}

Expected<std::unique_ptr<PartFile>, std::string> PartFile::create(const std::filesystem::path& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  bool direct = true;
  support::FileDescriptor fd(::open(path.c_str(), kFlags | O_DIRECT, 0600));
  // File systems without direct writes refuse the flag at open.
  if (!fd.valid() && errno == EINVAL) {
    direct = false;
    fd = support::FileDescriptor(::open(path.c_str(), kFlags, 0600));
  }
  if (!fd.valid()) return std::unexpected(errno_text(errno));
  return std::unique_ptr<PartFile>(new PartFile(std::move(fd), direct));
}

PartFile::PartFile(support::FileDescriptor fd, bool direct) : fd_(std::move(fd)), direct_(direct), filling_(new_block()) {
  for (std::size_t i = 1; i < kBlockCount; ++i) spare_blocks_.push_back(new_block());
  writer_ = std::thread([this] { write_blocks(); });
}

PartFile::~PartFile() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

Expected<void, std::string> PartFile::write(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), kBlock - filled_);
    std::memcpy(filling_.get() + filled_, bytes.data(), taken);
    filled_ += taken;
    bytes = bytes.subspan(taken);
    if (filled_ == kBlock) {
      if (auto handed = hand_over_filled_block(); !handed) return handed;
    }
  }
  return {};
}

Expected<void, std::string> PartFile::hand_over_filled_block() {
  std::unique_lock lock(mutex_);
  filled_blocks_.push_back(std::move(filling_));
  changed_.notify_all();
  changed_.wait(lock, [this] { return failure_.has_value() || !spare_blocks_.empty(); });
  if (failure_) return std::unexpected(*failure_);
  filling_ = std::move(spare_blocks_.back());
  spare_blocks_.pop_back();
  filled_ = 0;
  return {};
}

void PartFile::write_blocks() {
  for (;;) {
    Block block;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return abandoned_ || finishing_ || !filled_blocks_.empty(); });
      if (abandoned_ || filled_blocks_.empty()) return;
      block = std::move(filled_blocks_.front());
      filled_blocks_.pop_front();
    }
    auto written = write_out(std::span<const std::byte>(block.get(), kBlock));
    {
      std::lock_guard lock(mutex_);
      spare_blocks_.push_back(std::move(block));
      if (!written) failure_ = std::move(written.error());
    }
    changed_.notify_all();
    if (!written) return;
  }
}

Expected<void, std::string> PartFile::write_out(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written >= 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    // A file system may take the flag and still refuse a direct write (or the unaligned rest
    // of a short one): the same bytes then go through the page cache.
    if (errno == EINVAL && direct_) {
      if (auto stopped = stop_direct_writes(); !stopped) return stopped;
      continue;
    }
    return std::unexpected(errno_text(errno));
  }
  return {};
}

Expected<void, std::string> PartFile::stop_direct_writes() {
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_DIRECT) != 0) return std::unexpected(errno_text(errno));
  direct_ = false;
  return {};
}

Expected<void, std::string> PartFile::stop_writer() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  writer_.join();
  if (failure_) return std::unexpected(*failure_);
  return {};
}

Expected<void, std::string> PartFile::sync_and_close() {
  if (auto stopped = stop_writer(); !stopped) return stopped;
  // The last block is short, which a direct write cannot take.
  if (filled_ != 0) {
    if (auto stopped = stop_direct_writes(); !stopped) return stopped;
    if (auto written = write_out(std::span<const std::byte>(filling_.get(), filled_)); !written) return written;
    filled_ = 0;
  }
  if (::fsync(fd_.get()) != 0 || fd_.close() != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace velloran::commands
