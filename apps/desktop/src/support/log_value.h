#pragma once
// A value from outside the program (settings, pages, window titles, device names, dictated
// text, paths read from disk) as it goes into a log line: at most kLogValueMaxCharacters
// characters, then "…". A 50 MB setting must not write 50 MB of log on every load.
//
// log_value only keeps a view; the bound is applied when the record is formatted, so a record
// below the log level costs nothing and a short value is never copied. The view must outlive
// the log call: pass it straight into log::info and friends.

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace velloran::support {

inline constexpr std::size_t kLogValueMaxCharacters = 1000;
inline constexpr std::string_view kLogValueCutMark = "\u2026";

struct LogValue {
  std::string_view text;
};

inline LogValue log_value(std::string_view text) { return LogValue{text}; }

// The longest start of the text with at most kLogValueMaxCharacters characters (a malformed
// byte counts as one); never ends inside a UTF-8 sequence.
std::string_view log_value_head(std::string_view text);

}  // namespace velloran::support

template <>
struct fmt::formatter<velloran::support::LogValue> : fmt::formatter<std::string_view> {
  auto format(const velloran::support::LogValue& value, fmt::format_context& ctx) const {
    std::string_view head = velloran::support::log_value_head(value.text);
    auto out = fmt::formatter<std::string_view>::format(head, ctx);
    if (head.size() == value.text.size()) return out;
    std::string_view mark = velloran::support::kLogValueCutMark;
    return std::copy(mark.begin(), mark.end(), out);
  }
};
