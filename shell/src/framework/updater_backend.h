#pragma once
// What the updater plug-in hands its page commands to. The real updater fills it in; until one
// is set, every updater command fails with "Updater is not available".

#include <string_view>

#include "framework/invocation.h"

namespace velloran::framework {

class UpdaterBackend {
 public:
  virtual ~UpdaterBackend() = default;
  // "plugin:updater|<command>" after the grant check; false for a command it does not have.
  virtual bool handle(std::string_view command, Invocation& call) = 0;
};

}  // namespace velloran::framework
