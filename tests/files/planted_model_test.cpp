// A model file found by searching the folder the program was started from, or named by the
// settings: one that another user could have planted or changed decides nothing; a system-wide
// install's root-owned one does, and so does the user's own under the user's private group.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/whisper/model_path.h"
#include "guarded_child.h"
#include "local_users.h"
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

// Found by searching the start folder, or named by the settings from anywhere else; what went
// wrong, empty when nothing did.
std::string check_model(const fs::path& start_folder, const fs::path& model, bool named, bool loaded) {
  auto environment = std::make_shared<os::sim::SimEnvironment>();
  auto process = std::make_shared<os::sim::SimProcessInfo>();
  process->set_current_exe(fs::path("/nonexistent/bin/velloran"));
  process->set_current_dir(named ? fs::path("/nonexistent") : start_folder);
  core::whisper::ModelLocator locator{environment, process, [] { return std::optional<fs::path>(); },
                                      os::linux_os::untrusted_file_reason};
  fixtures::ScopedLogCapture capture(log::Level::Warn);
  const std::optional<std::string> setting = named ? std::optional(model.string()) : std::nullopt;
  const auto found = core::whisper::resolve_model_path(locator, settings::WhisperModel::Small, setting);
  const auto warnings = capture->messages(log::Level::Warn);
  if (loaded && !found) return "the model was not found: " + (warnings.empty() ? "" : warnings.front());
  if (!loaded && found) return "loaded " + found->string();
  if (!loaded && warnings.empty()) return "skipped without a warning";
  return "";
}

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

    for (const bool named : {false, true}) {
      const std::string failure =
          tests::run_in_child(User::Unprivileged, [&] { return check_model(start_folder, model, named, row.loaded); });
      EXPECT_EQ(failure, "") << row.name << (named ? " (named)" : " (searched)");
    }
  }
}

struct GroupCase {
  std::string name;
  mode_t folder_mode;
  gid_t folder_group;
  mode_t file_mode;
  gid_t file_group;
  bool loaded;
};

// On Debian a user's files are made under umask 002 with the user's private group: its write
// bit lets no one else in. A group another user has, as primary group or as a listed member, does.
TEST(PlantedModelTest, AGroupWriteBitCountsOnlyWhenAnotherUserIsInTheGroup) {
  auto owner = fixtures::local_user("velloran-owner");
  if (!owner) VELLORAN_SKIP_WITHOUT_USERS(owner.error());
  auto other = fixtures::local_user("velloran-other");
  if (!other) VELLORAN_SKIP_WITHOUT_USERS(other.error());
  auto shared = fixtures::local_group("velloran-shared", other->name);
  if (!shared) VELLORAN_SKIP_WITHOUT_USERS(shared.error());
  auto empty = fixtures::local_group("velloran-empty", "");
  if (!empty) VELLORAN_SKIP_WITHOUT_USERS(empty.error());
  const std::vector<GroupCase> cases = {
      {"made_under_umask_002_with_the_private_group", 0775, owner->gid, 0664, owner->gid, true},
      {"made_under_umask_077", 0700, owner->gid, 0600, owner->gid, true},
      {"folder_of_a_group_with_no_member", 0775, *empty, 0644, owner->gid, true},
      {"folder_of_another_users_private_group", 0775, other->gid, 0644, owner->gid, false},
      {"folder_of_a_group_listing_another_user", 0775, *shared, 0644, owner->gid, false},
      {"folder_of_another_users_group_with_the_sticky_bit", 01775, other->gid, 0644, owner->gid, true},
      {"file_of_another_users_private_group", 0755, owner->gid, 0664, other->gid, false},
      {"file_of_a_group_listing_another_user", 0755, owner->gid, 0664, *shared, false},
      {"file_everyone_can_write", 0755, owner->gid, 0646, owner->gid, false},
  };
  for (const auto& row : cases) {
    fixtures::TempDir root("group-model", fixtures::TempReach::OtherUsers);
    fs::permissions(root.path(), fs::perms(0755));
    const auto start_folder = root.path() / "models-of-the-user";
    fs::create_directory(start_folder);
    const auto model = start_folder / kSmallModel;
    std::ofstream(model) << "weights";
    ASSERT_EQ(::chown(model.c_str(), owner->uid, row.file_group), 0);
    ASSERT_EQ(::chmod(model.c_str(), row.file_mode), 0);
    ASSERT_EQ(::chown(start_folder.c_str(), owner->uid, row.folder_group), 0);
    ASSERT_EQ(::chmod(start_folder.c_str(), row.folder_mode), 0);
    for (const bool named : {false, true}) {
      const std::string failure = tests::run_in_child_as(
          owner->uid, owner->gid, [&] { return check_model(start_folder, model, named, row.loaded); });
      EXPECT_EQ(failure, "") << row.name << (named ? " (named)" : " (searched)");
    }
  }
}

}  // namespace
