#include "logging/display_text.h"

#include "errors.h"
#include "support/io_error.h"
#include "support/utf8.h"

namespace velloran::logging {

std::string path_text(const std::filesystem::path& path) { return support::lossy_utf8(path.native()); }

std::string os_error_text(const std::error_code& error) { return IoError::from_error_code(error).message(); }

std::string os_error_text(int errno_value) { return IoError::from_errno(errno_value).message(); }

}  // namespace velloran::logging
