#include "framework/plugins/process_plugin.h"

namespace velloran::framework {

bool ProcessPlugin::handle(std::string_view command, Invocation& call) {
  if (command == "restart") {
    call.responder.resolve(nullptr);
    app_.request_restart();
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
