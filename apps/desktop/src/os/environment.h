#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velloran::os {

// The process environment.
class Environment {
 public:
  virtual ~Environment() = default;
  // Nothing when the variable is unset; an empty text when it is set to nothing.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

}  // namespace velloran::os
