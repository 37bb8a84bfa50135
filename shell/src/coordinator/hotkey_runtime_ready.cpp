#include "hotkey_runtime_ready.h"

#include "bus/registry.h"
#include "core/coordinator/coordinator.h"
#include "platform/windows/input_hooks_service.h"

namespace velloran::shell::coordinator {

std::atomic<bool>& hotkey_runtime_ready() {
  static std::atomic<bool> ready{false};
  return ready;
}

namespace {
bool hook_running_with_main_hotkey(CoordinatorState& state) {
  auto coordinator = state.lock();
  if (!coordinator || !**coordinator) return false;
  auto registry = (**coordinator)->registry()->lock();
  if (!registry) return false;
  const auto* hooks = (*registry)->get<platform::windows::InputHookServiceWindows>();
  if (!hooks) return false;
  const bool running = hooks->manager().is_running();
  const bool main_hotkey = hooks->manager().has_main_hotkey();
  return running && main_hotkey;
}
}  // namespace

bool is_hotkey_runtime_ready(const std::shared_ptr<CoordinatorState>& coordinator) {
  const bool flag = hotkey_runtime_ready().load();
  const bool hook = coordinator && hook_running_with_main_hotkey(*coordinator);
  return flag && hook;
}

}  // namespace velloran::shell::coordinator
