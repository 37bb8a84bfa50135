#pragma once
// The temporary file a downloaded package is written to, beside the executable it will
// replace (a rename within one folder replaces the file whole or not at all). It is removed
// when its owner goes, unless it was moved into place.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "support/expected.h"
#include "support/file_descriptor.h"

namespace velloran::framework::updater {

class PackageFile {
 public:
  // Creates an empty file of a fresh name in the executable's folder.
  static Expected<PackageFile, std::string> create_beside(const std::filesystem::path& executable);
  // Removes the files of this form that a process ended before removing them.
  static void remove_leftovers_beside(const std::filesystem::path& executable);
  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  ~PackageFile();

  Expected<void, std::string> append(std::span<const std::byte> bytes);
  // Mode 0755, flushed to the disk, renamed over the executable, the folder flushed. The file
  // is then the executable and no longer removed.
  Expected<void, std::string> replace_executable();

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& executable() const { return executable_; }

 private:
  PackageFile(std::filesystem::path path, std::filesystem::path executable, support::FileDescriptor fd);

  std::filesystem::path path_;
  std::filesystem::path executable_;
  support::FileDescriptor fd_;
  bool installed_ = false;
};

}  // namespace velloran::framework::updater
