#pragma once
// What a later start sends the running copy: its arguments and working folder, as one bounded
// JSON message.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"

namespace velloran::shell::single_instance {

struct SecondInstanceRequest {
  std::vector<std::string> args;
  std::string cwd;
};

inline constexpr std::size_t kMaxSecondInstanceMessage = 64 * 1024;

// The request in a message, or why it is refused.
Expected<SecondInstanceRequest, std::string> parse_second_instance_message(std::string_view message);

struct SecondInstanceMessage {
  std::string text;
  std::size_t args_sent = 0;
  bool cwd_sent = true;
};

// The request as a message of at most `limit` bytes: the leading arguments that fit, and the
// working folder unless it alone is too long. Text that is not UTF-8 goes over as U+FFFD.
SecondInstanceMessage second_instance_message(const SecondInstanceRequest& request,
                                              std::size_t limit = kMaxSecondInstanceMessage);

}  // namespace velloran::shell::single_instance
