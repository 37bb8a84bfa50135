#include "framework/plugins/process_plugin.h"

#include "support/log.h"

namespace velloran::framework {
namespace {
constexpr std::string_view kLogTarget = "framework::process";
}  // namespace

bool ProcessPlugin::handle(std::string_view command, Invocation& call) {
  if (command == "restart") {
    if (auto requested = app_.request_restart(); !requested) {
      log::error(kLogTarget, "Failed to restart: {}", requested.error());
      call.responder.reject("Failed to restart: " + requested.error());
      return true;
    }
    call.responder.resolve(nullptr);
    return true;
  }
  if (command == "exit") {
    auto code = call.args.value("code", 0);
    call.responder.resolve(nullptr);
    app_.request_exit(code);
    return true;
  }
  return false;
}

}  // namespace velloran::framework
