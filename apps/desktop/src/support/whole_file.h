#pragma once
// Files built in memory and written whole with one create-or-truncate write (telling how far
// it got), read whole, and the folder checks that go with them. Only regular files are read or
// written: a named pipe, a device or a folder at the path is refused, never waited on.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "support/expected.h"
#include "support/file_descriptor.h"
#include "support/io_error.h"

namespace velloran::support {

enum class WriteStage { Open, Write, Close };

struct WriteFailure {
  WriteStage stage;
  std::size_t bytes_written;  // bytes that reached the file before the failure
  IoError error;
};

using WriteResult = Expected<void, WriteFailure>;

// Whether a link at the path itself is followed or refused (refusing ends in "Too many levels of
// symbolic links (os error 40)"). Links in the folders above it are always followed.
enum class Links { Follow, Refuse };

// The status of an opened file when it is a regular one; a folder gives "Is a directory (os
// error 21)", any other kind a text naming it.
Expected<struct stat, IoError> regular_file_status(int fd);

// Never follows a link at the path.
WriteResult write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The temporary's name is the path's with this suffix; only a kill during the write leaves it.
inline constexpr std::string_view kPartialWriteSuffix = ".partial";

// Writes a temporary beside the path and renames it over the path, so a failed write leaves
// what was there whole and no partial file behind. What an open of the path for writing would
// refuse is refused, with the same error.
WriteResult replace_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The writers take the file write as a value so a failing disk can be stood in for.
using WholeFileWriter = std::function<WriteResult(const std::filesystem::path&, std::span<const std::uint8_t>)>;

// Whether the path leads to anything, following links; a failed check counts as absent.
bool path_exists(const std::filesystem::path& path);

// Which file a path leads to (following links), so that a file replaced under an open handle
// can be told from the one the handle holds; none when nothing is there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);
// The file an open descriptor holds.
std::optional<FileIdentity> file_identity(int fd);

// Creates the folder with its parents unless the path already leads somewhere (in any form);
// true when it was created.
Expected<bool, IoError> ensure_folder(const std::filesystem::path& path);

// The first max_bytes of a regular file (or all of a shorter one) and the file's size.
struct FileHead {
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
};
Expected<FileHead, IoError> read_file_head(const std::filesystem::path& path, std::size_t max_bytes, Links links);

// A regular file opened for reading, for callers that read it piece by piece.
Expected<FileDescriptor, IoError> open_regular_file(const std::filesystem::path& path, Links links);

Expected<std::string, IoError> read_whole_text_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                         Links links);

}  // namespace velloran::support
