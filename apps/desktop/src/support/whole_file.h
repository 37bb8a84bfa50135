#pragma once
// Files built in memory and written whole with one create-or-truncate write (telling how far
// it got), read whole, and the folder checks that go with them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/io_error.h"

namespace velloran::support {

enum class WriteStage { Open, Write, Close };

struct WriteFailure {
  WriteStage stage;
  std::size_t bytes_written;  // bytes that reached the file before the failure
  IoError error;
};

using WriteResult = std::expected<void, WriteFailure>;

WriteResult write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The writers take the file write as a value so a failing disk can be stood in for.
using WholeFileWriter = std::function<WriteResult(const std::filesystem::path&, std::span<const std::uint8_t>)>;

// Creates the folder the file goes in, then writes the text whole; the error is the system's
// text with its code.
std::expected<void, std::string> write_whole_text_file(const std::filesystem::path& path, std::string_view text);

// Overwrites bytes at an offset of an existing file; false on any failure.
bool overwrite_at(const std::filesystem::path& path, std::size_t offset, std::span<const std::uint8_t> bytes);

// Whether the path leads to anything, following links; a failed check counts as absent.
bool path_exists(const std::filesystem::path& path);

// Creates the folder with its parents unless the path already leads somewhere (in any form);
// true when it was created.
std::expected<bool, IoError> ensure_folder(const std::filesystem::path& path);

// Reads a whole file.
std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::filesystem::path& path);

}  // namespace velloran::support
