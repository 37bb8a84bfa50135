#include "support/io_error.h"

#include <cerrno>
#include <cstring>

namespace velloran {

namespace {

IoErrorKind kind_from_errno(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EINVAL: return IoErrorKind::InvalidInput;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case EINTR: return IoErrorKind::Interrupted;
    case ENOSYS:
    case ENOTSUP: return IoErrorKind::Unsupported;
    default: return IoErrorKind::Other;
  }
}

}  // namespace

std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::AlreadyExists: return "AlreadyExists";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::TimedOut: return "TimedOut";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::Unsupported: return "Unsupported";
    case IoErrorKind::Other: return "Other";
  }
  return "Other";
}

IoError IoError::from_errno(int code) {
  IoError e(kind_from_errno(code), fmt::format("{} (os error {})", std::strerror(code), code));
  e.os_code_ = code;
  return e;
}

IoError IoError::from_error_code(const std::error_code& code) {
  if (code.category() == std::generic_category() || code.category() == std::system_category())
    return from_errno(code.value());
  return IoError(IoErrorKind::Other, code.message());
}

}  // namespace velloran
