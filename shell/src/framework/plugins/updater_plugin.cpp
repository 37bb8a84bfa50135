#include "framework/plugins/updater_plugin.h"

namespace velloran::framework {

void UpdaterPlugin::set_backend(std::shared_ptr<UpdaterBackend> backend) {
  std::lock_guard lock(mutex_);
  backend_ = std::move(backend);
}

bool UpdaterPlugin::handle(std::string_view command, Invocation& call) {
  std::shared_ptr<UpdaterBackend> backend;
  {
    std::lock_guard lock(mutex_);
    backend = backend_;
  }
  if (!backend) {
    call.responder.reject("Updater is not available");
    return true;
  }
  return backend->handle(command, call);
}

}  // namespace velloran::framework
