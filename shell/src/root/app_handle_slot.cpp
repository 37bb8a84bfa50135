#include "app_handle_slot.h"

namespace velloran::shell {

AppHandleSlot& app_handle_slot() {
  static AppHandleSlot slot;
  return slot;
}

}  // namespace velloran::shell
