#include "os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"
#include "support/file_descriptor.h"

namespace velloran::os {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> system_error(int code) { return std::unexpected(IoError::from_errno(code).message()); }

// Writes go where a link points, so a linked settings file stays linked.
fs::path resolved(const fs::path& target) {
  std::error_code ec;
  if (!fs::is_symlink(target, ec)) return target;
  auto real = fs::weakly_canonical(target, ec);
  return ec ? target : real;
}

fs::path temporary_for(const fs::path& target) {
  auto temporary = target;
  temporary += ".tmp";
  return temporary;
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::expected<fs::path, std::string> write_synced_temporary(const fs::path& target, std::string_view bytes) {
  auto real = resolved(target);
  auto temporary = temporary_for(real);
  support::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error(errno);
  auto fail = [&](std::string error) {
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(error));
  };
  // The new content keeps the old file's permissions.
  if (struct stat old{}; ::stat(real.c_str(), &old) == 0 && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
    return fail(IoError::from_errno(errno).message());
  if (auto written = write_all(fd.get(), bytes); !written) return fail(written.error());
  if (::fsync(fd.get()) != 0) return fail(IoError::from_errno(errno).message());
  if (fd.close() != 0) return fail(IoError::from_errno(errno).message());
  return temporary;
}

std::expected<void, std::string> commit_temporary(const fs::path& temporary, const fs::path& target) {
  auto real = resolved(target);
  if (::rename(temporary.c_str(), real.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    return system_error(code);
  }
  // The rename itself reaches the disk with the folder's entry.
  auto folder = real.parent_path().empty() ? fs::path(".") : real.parent_path();
  support::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

std::expected<void, std::string> replace_file_contents(const fs::path& target, std::string_view bytes) {
  auto temporary = write_synced_temporary(target, bytes);
  if (!temporary) return std::unexpected(temporary.error());
  return commit_temporary(*temporary, target);
}

}  // namespace velloran::os
