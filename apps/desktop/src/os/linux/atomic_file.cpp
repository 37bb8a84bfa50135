#include "os/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>

#include "support/expected.h"
#include "support/io_error.h"
#include "support/file_descriptor.h"

namespace velloran::os {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameDigits = 16;
constexpr int kNameAttempts = 100;

std::unexpected<std::string> system_error(int code) { return std::unexpected(IoError::from_errno(code).message()); }
std::unexpected<std::string> failure(const IoError& error) { return std::unexpected(error.message()); }

// Where the bytes go. Following a link writes where it points, so a linked settings file stays
// linked; a dangling link names the file to create.
Expected<fs::path, std::string> destination_of(const fs::path& target, support::Links links) {
  std::error_code ec;
  if (links == support::Links::Refuse || !fs::is_symlink(fs::symlink_status(target, ec))) return target;
  auto real = fs::canonical(target, ec);
  if (ec == std::errc::no_such_file_or_directory) real = fs::weakly_canonical(target, ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec).message());
  return real;
}

// The mode of the file being replaced, nothing when there is none yet. What an open for writing
// would refuse is refused here too; a link is never followed at this point.
Expected<std::optional<mode_t>, std::string> replaced_file_mode(const fs::path& destination) {
  support::FileDescriptor entry(::open(destination.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return system_error(errno);
  }
  auto status = support::regular_file_status(entry.get());
  if (!status) return failure(status.error());
  support::FileDescriptor writable(::open(destination.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!writable.valid()) return system_error(errno);
  return status->st_mode & 07777;
}

bool is_temporary_name(const std::string& name, const std::string& prefix) {
  constexpr std::string_view suffix = ".tmp";
  if (name.size() != prefix.size() + kNameDigits + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  auto digits = std::string_view(name).substr(prefix.size(), kNameDigits);
  return std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string temporary_prefix(const fs::path& destination) { return destination.filename().string() + "."; }

// One writer per target at a time (the callers serialise their saves), so whatever temporary of
// this target is found is a leftover of an interrupted replacement. Unlinking never follows a link.
void remove_leftover_temporaries(const fs::path& destination) {
  const auto prefix = temporary_prefix(destination);
  const auto folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_temporary_name(it->path().filename().string(), prefix)) ::unlink(it->path().c_str());
}

struct Temporary {
  fs::path path;
  support::FileDescriptor fd;
};

// O_EXCL creates a new entry and never follows a link planted under the name.
Expected<Temporary, std::string> create_temporary(const fs::path& destination) {
  std::random_device entropy;
  std::mt19937_64 names(std::uniform_int_distribution<std::uint64_t>()(entropy));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    auto path = destination;
    path.replace_filename(fmt::format("{}{:016x}.tmp", temporary_prefix(destination), names()));
    support::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.valid()) return Temporary{std::move(path), std::move(fd)};
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

Expected<void, std::string> write_all(int fd, std::string_view bytes) {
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

Expected<fs::path, std::string> write_synced_temporary(const fs::path& target, std::string_view bytes,
                                                            support::Links links) {
  auto destination = destination_of(target, links);
  if (!destination) return forward_error(destination);
  auto mode = replaced_file_mode(*destination);
  if (!mode) return forward_error(mode);
  remove_leftover_temporaries(*destination);
  auto temporary = create_temporary(*destination);
  if (!temporary) return forward_error(temporary);
  auto fail = [&](std::string error) {
    ::unlink(temporary->path.c_str());
    return std::unexpected(std::move(error));
  };
  if (*mode && ::fchmod(temporary->fd.get(), **mode) != 0) return fail(IoError::from_errno(errno).message());
  if (auto written = write_all(temporary->fd.get(), bytes); !written) return fail(written.error());
  if (::fsync(temporary->fd.get()) != 0) return fail(IoError::from_errno(errno).message());
  if (temporary->fd.close() != 0) return fail(IoError::from_errno(errno).message());
  return temporary->path;
}

Expected<void, std::string> commit_temporary(const fs::path& temporary, const fs::path& target,
                                                  support::Links links) {
  auto destination = destination_of(target, links);
  if (!destination || ::rename(temporary.c_str(), destination->c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    if (!destination) return forward_error(destination);
    return system_error(code);
  }
  // The rename itself reaches the disk with the folder's entry.
  auto folder = destination->parent_path().empty() ? fs::path(".") : destination->parent_path();
  support::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

Expected<void, std::string> replace_file_contents(const fs::path& target, std::string_view bytes,
                                                       support::Links links) {
  auto temporary = write_synced_temporary(target, bytes, links);
  if (!temporary) return forward_error(temporary);
  return commit_temporary(*temporary, target, links);
}

Expected<void, std::string> replace_file_contents_creating_folder(const fs::path& target, std::string_view bytes,
                                                                       support::Links links) {
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(IoError::from_error_code(ec).message());
  return replace_file_contents(target, bytes, links);
}

}  // namespace velloran::os
