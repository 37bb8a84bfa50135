#include "support/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.h"

namespace velloran::support {

WriteResult write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::unexpected(WriteFailure{WriteStage::Open, 0, IoError::from_errno(errno)});
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(WriteFailure{WriteStage::Write, written, IoError::from_errno(errno)});
    }
    written += static_cast<std::size_t>(n);
  }
  if (fd.close() != 0) return std::unexpected(WriteFailure{WriteStage::Close, written, IoError::from_errno(errno)});
  return {};
}

std::expected<void, std::string> write_whole_text_file(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec).message());
  auto bytes = std::as_bytes(std::span(text));
  auto written = write_whole_file(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!written) return std::unexpected(written.error().error.message());
  return {};
}

bool overwrite_at(const std::filesystem::path& path, std::size_t offset, std::span<const std::uint8_t> bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return fd.close() == 0;
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(path, ec));
}

std::expected<bool, IoError> ensure_folder(const std::filesystem::path& path) {
  if (path_exists(path)) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec));
  return true;
}

std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(IoError::from_errno(errno));
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace velloran::support
