#pragma once
// Replacing a file's whole content so that readers, and a crash at any moment, see either the
// old bytes or the new ones: the bytes go to a fresh temporary file beside the target, created
// exclusively under a name of its own, are flushed to the disk, and the temporary file is
// renamed over the target. Only a regular file, or nothing, is replaced; the old file's
// permissions are kept, and a file the caller may not write is refused as an open for writing
// would refuse it.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "support/whole_file.h"

namespace velloran::os {

// Errors are the system's text with its code, "Permission denied (os error 13)". With
// Links::Follow a target that is a link is replaced where it points, and stays a link.
Expected<void, std::string> replace_file_contents(const std::filesystem::path& target, std::string_view bytes,
                                                       support::Links links);

// The same after creating the target's folder when it is missing.
Expected<void, std::string> replace_file_contents_creating_folder(const std::filesystem::path& target,
                                                                       std::string_view bytes, support::Links links);

// The two halves of the replacement. Temporaries that an earlier, interrupted replacement of the
// same target left behind are removed by the next one.
Expected<std::filesystem::path, std::string> write_synced_temporary(const std::filesystem::path& target,
                                                                         std::string_view bytes, support::Links links);
Expected<void, std::string> commit_temporary(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& target, support::Links links);

}  // namespace velloran::os
