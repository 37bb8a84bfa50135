#pragma once
// One call from a page: a command name, its arguments and the responder that answers it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/json.h"
#include "framework/responder.h"
#include "framework/window.h"

namespace velloran::framework {

struct Invocation {
  std::string command;
  // Always an object; empty when the page sent raw bytes instead.
  Json args = Json::object();
  std::optional<std::vector<std::uint8_t>> raw_payload;
  std::string window_label;
  // The calling window; null when it is already gone.
  std::shared_ptr<Window> window;
  Responder responder;
};

}  // namespace velloran::framework
