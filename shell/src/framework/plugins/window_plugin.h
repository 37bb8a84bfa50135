#pragma once
// "plugin:window|…": what a page may do to its own window.

#include "framework/command_router.h"

namespace velloran::framework {

class WindowPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "window"; }
  bool handle(std::string_view command, Invocation& call) override;
};

}  // namespace velloran::framework
