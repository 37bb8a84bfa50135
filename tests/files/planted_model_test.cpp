// A model file found by searching the folder the program was started from, or named by the
// settings: one that another user could have planted there decides nothing; a system-wide
// install's root-owned one does.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/whisper/model_path.h"
#include "guarded_child.h"
#include "log_capture.h"
#include "os/linux/file_trust.h"
#include "os/sim/sim_desktop.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using tests::User;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kRoot = 0;
constexpr uid_t kOtherUser = 4242;
constexpr std::string_view kSmallModel = "ggml-small-q5_1.bin";

struct PlantCase {
  std::string name;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t file_owner;
  bool loaded;
};

// The searching program runs as nobody; root's files are a system-wide install's.
TEST(PlantedModelTest, OnlyTheUsersOrRootsFileInAFolderOthersCannotReplaceItInIsLoaded) {
  const std::vector<PlantCase> cases = {
      {"another_users_file_in_a_sticky_shared_folder", 01777, kRoot, kOtherUser, false},
      {"another_users_file_in_its_own_folder", 0755, kOtherUser, kOtherUser, false},
      {"own_file_in_a_shared_folder_without_sticky_bit", 0777, kNobody, kNobody, false},
      {"own_file_in_a_sticky_shared_folder", 01777, kRoot, kNobody, true},
      {"own_file_in_a_private_folder", 0755, kNobody, kNobody, true},
      {"roots_file_in_roots_folder_others_cannot_write", 0755, kRoot, kRoot, true},
      {"roots_file_in_own_folder", 0755, kNobody, kRoot, true},
      {"roots_file_in_roots_folder_its_group_can_write", 0775, kRoot, kRoot, false},
      {"roots_file_in_a_sticky_shared_folder", 01777, kRoot, kRoot, false},
      {"roots_file_in_another_users_folder", 0755, kOtherUser, kRoot, false},
  };
  for (const auto& row : cases) {
    fixtures::TempDir root("planted-model", fixtures::TempReach::OtherUsers);
    fs::permissions(root.path(), fs::perms(0755));
    const auto start_folder = root.path() / "unpacked";
    fs::create_directory(start_folder);
    const auto model = start_folder / kSmallModel;
    std::ofstream(model) << "weights";
    // The test runs as root.
    ASSERT_EQ(::chown(model.c_str(), row.file_owner, row.file_owner), 0);
    ASSERT_EQ(::chown(start_folder.c_str(), row.folder_owner, row.folder_owner), 0);
    ASSERT_EQ(::chmod(start_folder.c_str(), row.folder_mode), 0);

    // Found by searching the start folder, or named by the settings from anywhere else.
    for (const bool named : {false, true}) {
      const std::string failure = tests::run_in_child(User::Unprivileged, [&]() -> std::string {
        auto environment = std::make_shared<os::sim::SimEnvironment>();
        auto process = std::make_shared<os::sim::SimProcessInfo>();
        process->set_current_exe(fs::path("/nonexistent/bin/velloran"));
        process->set_current_dir(named ? fs::path("/nonexistent") : start_folder);
        core::whisper::ModelLocator locator{environment, process, [] { return std::optional<fs::path>(); },
                                            os::linux_os::untrusted_file_reason};
        fixtures::ScopedLogCapture capture(log::Level::Warn);
        const std::optional<std::string> setting = named ? std::optional(model.string()) : std::nullopt;
        const auto found = core::whisper::resolve_model_path(locator, settings::WhisperModel::Small, setting);
        const bool warned = !capture->messages(log::Level::Warn).empty();
        if (row.loaded && !found) return "the model was not found";
        if (!row.loaded && found) return "loaded " + found->string();
        if (!row.loaded && !warned) return "skipped without a warning";
        return "";
      });
      EXPECT_EQ(failure, "") << row.name << (named ? " (named)" : " (searched)");
    }
  }
}

}  // namespace
