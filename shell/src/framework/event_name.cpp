#include "framework/event_name.h"

#include <fmt/format.h>

#include <algorithm>

namespace velloran::framework {
namespace {

bool is_event_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

}  // namespace

Expected<void, std::string> check_event_name(std::string_view event) {
  if (event.empty() || !std::all_of(event.begin(), event.end(), is_event_name_char)) {
    return std::unexpected(fmt::format("invalid event name: {}", event));
  }
  return {};
}

}  // namespace velloran::framework
