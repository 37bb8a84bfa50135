#pragma once
// "plugin:process|exit" and "plugin:process|restart" for the pages.

#include "framework/app.h"

namespace velloran::framework {

class ProcessPlugin final : public Plugin {
 public:
  explicit ProcessPlugin(App& app) : app_(app) {}
  std::string_view name() const override { return "process"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  App& app_;
};

}  // namespace velloran::framework
