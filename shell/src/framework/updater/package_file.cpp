#include "framework/updater/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "support/io_error.h"

namespace velloran::framework::updater {
namespace {

std::string system_text() { return IoError::from_errno(errno).message(); }

// ".velloran.update-" before mkostemp's six characters.
std::string temporary_prefix(const std::filesystem::path& executable) {
  return "." + executable.filename().string() + ".update-";
}

}  // namespace

PackageFile::PackageFile(std::filesystem::path path, std::filesystem::path executable, support::FileDescriptor fd)
    : path_(std::move(path)), executable_(std::move(executable)), fd_(std::move(fd)) {}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::move(other.path_)),
      executable_(std::move(other.executable_)),
      fd_(std::move(other.fd_)),
      installed_(std::exchange(other.installed_, true)) {}

PackageFile::~PackageFile() {
  if (!installed_ && !path_.empty()) ::unlink(path_.c_str());
}

Expected<PackageFile, std::string> PackageFile::create_beside(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  std::string pattern = (folder / (temporary_prefix(executable) + "XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot create the update file in " + folder.string() + ": " + system_text());
  return PackageFile(pattern, executable, support::FileDescriptor(fd));
}

void PackageFile::remove_leftovers_beside(const std::filesystem::path& executable) {
  const std::string prefix = temporary_prefix(executable);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(executable.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Regular files only; unlinking never follows a link.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && it->is_regular_file(ec) && !it->is_symlink(ec))
      ::unlink(it->path().c_str());
  }
}

Expected<void, std::string> PackageFile::append(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected("cannot write the update file: " + system_text());
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return {};
}

Expected<void, std::string> PackageFile::replace_executable() {
  if (::fchmod(fd_.get(), 0755) != 0) return std::unexpected("cannot make the update executable: " + system_text());
  if (::fsync(fd_.get()) != 0) return std::unexpected("cannot flush the update file: " + system_text());
  if (fd_.close() != 0) return std::unexpected("cannot close the update file: " + system_text());
  if (::rename(path_.c_str(), executable_.c_str()) != 0) {
    return std::unexpected("cannot replace " + executable_.string() + ": " + system_text());
  }
  installed_ = true;
  // The rename itself reaches the disk with the folder.
  support::FileDescriptor folder(::open(executable_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

}  // namespace velloran::framework::updater
