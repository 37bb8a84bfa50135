#pragma once
// Optional values as the log lines show them: "Some(<value>)" or "None".

#include <fmt/format.h>

#include <optional>
#include <string>

namespace velloran::support {

// Some("text") with the text quoted and escaped, or None.
std::string option_text(const std::optional<std::string>& value);

// Some(163), or None.
template <typename T>
std::string option_text(const std::optional<T>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

}  // namespace velloran::support
