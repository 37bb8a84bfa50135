#pragma once
// The data folder's process-wide values: each is computed by its first caller while later ones
// wait, then kept for the life of the process (settings/paths.cpp fills them).

#include <filesystem>
#include <optional>

#include "support/guarded.h"

namespace velloran::settings::data_folder_slots {

template <typename T>
using Slot = support::Guarded<std::optional<T>>;

// The executable's folder when "portable.flag" lies beside it; none outside portable mode.
Slot<std::optional<std::filesystem::path>>& portable_root();
// The per-user folder, after the move from the older name.
Slot<std::filesystem::path>& default_app_data_dir();
// Set once the refusal of the shared temporary folder has been reported.
Slot<bool>& shared_folder_refusal();

}  // namespace velloran::settings::data_folder_slots
