#include "app_handle_slot.h"

namespace velloran::shell {

AppHandleSlot& app_handle_slot() {
  static AppHandleSlot slot;
  return slot;
}

void reset_app_handle_slot_for_tests() {
  app_handle_slot().clear_poison();
  app_handle_slot().lock_ignoring_poison()->reset();
}

}  // namespace velloran::shell
