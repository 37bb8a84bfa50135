#include "entry/data_entries.h"

#include "core/coordinator/coordinator_persistence.h"
#include "logging/diagnostics_folder.h"
#include "logging/log_files.h"
#include "platform/windows/audio_mute.h"
#include "settings/paths.h"
#include "support/utf8.h"

namespace velloran::shell::entry {

namespace {

std::string named(const std::filesystem::path& path, const std::string& reason) {
  return support::quoted_literal(path.string()) + ": " + reason;
}

}  // namespace

const support::OwnEntries& own_data_entries() {
  static const support::OwnEntries entries{
      {settings::kSettingsFileName, core::coordinator::kRecoveryJournalFileName, platform::windows::kRecoverySnapshotFileName},
      {settings::kSettingsFileName, settings::kHistoryDbFileName},
      {logging::kLogsFolderName, settings::kModelsFolderName, logging::kDiagnosticsFolderName, "audio", "failsafe"}};
  return entries;
}

std::optional<std::string> other_users_data_entry(const std::filesystem::path& folder, const os::FileTrust& trust) {
  if (auto reason = trust.other_users_entry_reason(folder)) return named(folder, *reason);
  std::optional<std::string> first;
  auto walked = support::for_each_own_entry(folder, own_data_entries(), [&](const std::filesystem::path& entry) {
    if (first) return;
    if (auto reason = trust.other_users_entry_reason(entry)) first = named(entry, *reason);
  });
  if (first) return first;
  // What could not be looked at may be anyone's.
  if (!walked) return walked.error();
  return std::nullopt;
}

}  // namespace velloran::shell::entry
