#pragma once
// "plugin:updater|…", answered by the backend once one is set.

#include <memory>
#include <mutex>

#include "framework/command_router.h"
#include "framework/updater_backend.h"

namespace velloran::framework {

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  bool handle(std::string_view command, Invocation& call) override;

  void set_backend(std::shared_ptr<UpdaterBackend> backend);

 private:
  std::mutex mutex_;
  std::shared_ptr<UpdaterBackend> backend_;
};

}  // namespace velloran::framework
