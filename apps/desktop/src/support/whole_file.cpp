#include "support/whole_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/file_descriptor.h"
#include "support/io_error.h"

namespace velloran::support {

namespace {

std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "of an unknown kind";
}

int no_follow(Links links) { return links == Links::Refuse ? O_NOFOLLOW : 0; }

// O_NONBLOCK keeps the open of a named pipe from waiting for its other end; regular files do
// not need it afterwards.
Expected<FileDescriptor, IoError> open_regular(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd.valid()) return std::unexpected(IoError::from_errno(errno));
  if (auto status = regular_file_status(fd.get()); !status) return forward_error(std::move(status));
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return std::unexpected(IoError::from_errno(errno));
  return fd;
}

IoError too_large(std::uint64_t size, std::uint64_t max_bytes) {
  return IoError(IoErrorKind::InvalidData,
                 fmt::format("File too large: {} bytes where at most {} are read", size, max_bytes));
}

template <typename Bytes>
Expected<Bytes, IoError> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                Links links) {
  auto fd = open_regular(path, O_RDONLY | no_follow(links));
  if (!fd) return forward_error(std::move(fd));
  auto status = regular_file_status(fd->get());
  if (!status) return forward_error(std::move(status));
  const auto size = static_cast<std::uint64_t>(status->st_size);
  if (size > max_bytes) return std::unexpected(too_large(size, max_bytes));
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes)
      return std::unexpected(too_large(bytes.size() + static_cast<std::size_t>(n), max_bytes));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace

Expected<FileDescriptor, IoError> open_regular_file(const std::filesystem::path& path, Links links) {
  return open_regular(path, O_RDONLY | no_follow(links));
}

Expected<struct stat, IoError> regular_file_status(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(IoError::from_errno(errno));
  if (S_ISREG(info.st_mode)) return info;
  if (S_ISDIR(info.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
  return std::unexpected(IoError(IoErrorKind::InvalidInput, fmt::format("Not a regular file but {}", kind_of(info.st_mode))));
}

WriteResult write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto fd = open_regular(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!fd) return std::unexpected(WriteFailure{WriteStage::Open, 0, std::move(fd).error()});
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd->get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(WriteFailure{WriteStage::Write, written, IoError::from_errno(errno)});
    }
    written += static_cast<std::size_t>(n);
  }
  if (fd->close() != 0) return std::unexpected(WriteFailure{WriteStage::Close, written, IoError::from_errno(errno)});
  return {};
}

WriteResult replace_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // What an open for writing would refuse (a folder, a link, a pipe, a read-only file) is
  // refused here too, with the same error.
  struct stat present {};
  if (::lstat(path.c_str(), &present) == 0) {
    if (auto probe = open_regular(path, O_WRONLY | O_NOFOLLOW); !probe)
      return std::unexpected(WriteFailure{WriteStage::Open, 0, std::move(probe).error()});
  }
  std::filesystem::path temporary = path;
  temporary += kPartialWriteSuffix;
  // A leftover of an earlier failure goes first, whatever it is.
  ::unlink(temporary.c_str());
  auto written = write_whole_file(temporary, bytes);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
    written = std::unexpected(WriteFailure{WriteStage::Close, bytes.size(), IoError::from_errno(errno)});
  if (!written) ::unlink(temporary.c_str());
  return written;
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(path, ec));
}

namespace {
FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<FileIdentity> file_identity(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return identity_of(status);
}

Expected<bool, IoError> ensure_folder(const std::filesystem::path& path) {
  if (path_exists(path)) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec));
  return true;
}

Expected<FileHead, IoError> read_file_head(const std::filesystem::path& path, std::size_t max_bytes, Links links) {
  auto fd = open_regular(path, O_RDONLY | no_follow(links));
  if (!fd) return forward_error(std::move(fd));
  auto status = regular_file_status(fd->get());
  if (!status) return forward_error(std::move(status));
  FileHead head;
  head.size = static_cast<std::uint64_t>(status->st_size);
  head.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(head.size, max_bytes)));
  std::size_t got = 0;
  while (got < head.bytes.size()) {
    ssize_t n = ::read(fd->get(), head.bytes.data() + got, head.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(IoError::from_errno(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.bytes.resize(got);
  return head;
}

Expected<std::string, IoError> read_whole_text_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                         Links links) {
  return read_regular_file<std::string>(path, max_bytes, links);
}

}  // namespace velloran::support
