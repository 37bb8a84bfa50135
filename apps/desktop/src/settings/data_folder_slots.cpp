#include "settings/data_folder_slots.h"

namespace velloran::settings::data_folder_slots {

Slot<std::optional<std::filesystem::path>>& portable_root() {
  static Slot<std::optional<std::filesystem::path>> slot;
  return slot;
}

Slot<std::filesystem::path>& default_app_data_dir() {
  static Slot<std::filesystem::path> slot;
  return slot;
}

Slot<bool>& shared_folder_refusal() {
  static Slot<bool> slot;
  return slot;
}

}  // namespace velloran::settings::data_folder_slots
