#pragma once
// The failure of a file or system call, with the system's own text.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace velloran {

// Kinds of I/O failure, after what callers need to tell apart.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  TimedOut,
  Interrupted,
  Unsupported,
  Other,
};

std::string_view io_error_kind_name(IoErrorKind kind);

class IoError {
 public:
  IoError(IoErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  // From the system: the text is the system's description with "(os error N)".
  static IoError from_errno(int code);
  static IoError from_error_code(const std::error_code& code);

  IoErrorKind kind() const { return kind_; }
  const std::string& message() const { return text_; }
  std::optional<int> os_code() const { return os_code_; }

 private:
  IoErrorKind kind_;
  std::string text_;
  std::optional<int> os_code_;
};

}  // namespace velloran

template <>
struct fmt::formatter<velloran::IoError> : fmt::formatter<std::string_view> {
  auto format(const velloran::IoError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message(), ctx);
  }
};
