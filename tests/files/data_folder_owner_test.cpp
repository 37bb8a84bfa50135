// The data folder as users start the program: without HOME it is still found in the user's home
// (from the password database), and a folder where another user owns what the program would
// open is refused, whoever made it and under whatever umask.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "entry/data_entries.h"
#include "guarded_child.h"
#include "local_users.h"
#include "os/linux/file_trust.h"
#include "os/linux/process.h"
#include "process_slots.h"
#include "settings/paths.h"
#include "temp_dir.h"

using namespace velloran;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kRoot = 0;

struct Accounts {
  fixtures::LocalUser owner, other;
};

// Files and folders are told apart by a trailing slash.
void plant(const fs::path& folder, const std::string& name, uid_t owner, mode_t mode) {
  const fs::path path = folder / name;
  if (name.ends_with('/')) {
    fs::create_directories(path);
  } else {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "left here";
  }
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct EntryCase {
  std::string entry;
  // The owner of the entry: the user, the other user or root.
  char owner;
  // The part of the refusal that names the entry; empty when the folder may be used.
  std::string refused;
};

class DataFolderOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owner = fixtures::local_user("velloran-owner");
    if (!owner) VELLORAN_SKIP_WITHOUT_USERS(owner.error());
    auto other = fixtures::local_user("velloran-other");
    if (!other) VELLORAN_SKIP_WITHOUT_USERS(other.error());
    accounts_ = Accounts{*owner, *other};
  }

  uid_t uid_of(char who) const { return who == 'u' ? accounts_.owner.uid : who == 'o' ? accounts_.other.uid : kRoot; }

  Accounts accounts_;
};

TEST_F(DataFolderOwner, AnEntryTheProgramOpensThatAnotherUserOwnsRefusesTheFolder) {
  const std::vector<EntryCase> cases = {
      {"history.db", 'o', "history.db\": the file is owned by user id"},
      {"history.db-wal", 'o', "history.db-wal\": the file is owned"},
      {"history.db-shm", 'o', "history.db-shm\": the file is owned"},
      {"settings.json", 'o', "settings.json\": the file is owned"},
      {"persistence_recovery.jsonl", 'o', "persistence_recovery.jsonl\": the file is owned"},
      {"audio_mute_recovery.json", 'o', "audio_mute_recovery.json\": the file is owned"},
      {"logs/", 'o', "logs\": the folder is owned"},
      {"failsafe/", 'o', "failsafe\": the folder is owned"},
      {"audio/", 'o', "audio\": the folder is owned"},
      {"models/", 'o', "models\": the folder is owned"},
      {"diagnostics/", 'o', "diagnostics\": the folder is owned"},
      {"logs/app-2026-01-01.log", 'o', "app-2026-01-01.log\": the file is owned"},
      {"failsafe/failsafe_0.wav", 'o', "failsafe_0.wav\": the file is owned"},
      {"notes.txt", 'o', ""},
      {"history.db", 'u', ""},
      {"logs/app-2026-01-01.log", 'u', ""},
      // What one start with sudo leaves is root's, which only root could have put in the user's folder.
      {"settings.json", 'r', ""},
  };
  for (const mode_t umask : {mode_t{002}, mode_t{077}}) {
    for (const auto& row : cases) {
      SCOPED_TRACE(row.entry + " of " + row.owner + (umask == 002 ? " under umask 002" : " under umask 077"));
      fixtures::TempDir root("data-owner", fixtures::TempReach::OtherUsers);
      fs::permissions(root.path(), fs::perms(0755));
      const fs::path data = root.path() / "Velloran";
      fs::create_directory(data);
      ASSERT_EQ(::chown(data.c_str(), accounts_.owner.uid, accounts_.owner.gid), 0);
      ASSERT_EQ(::chmod(data.c_str(), 0777 & ~umask), 0);
      // The folders above an entry are the user's, as the program makes them.
      if (auto slash = row.entry.find('/'); slash != std::string::npos && slash + 1 < row.entry.size())
        plant(data, row.entry.substr(0, slash + 1), accounts_.owner.uid, 0777 & ~umask);
      plant(data, row.entry, uid_of(row.owner), row.entry.ends_with('/') ? 0777 : 0666 & ~umask);
      const std::string failure = tests::run_in_child_as(accounts_.owner.uid, accounts_.owner.gid, [&]() -> std::string {
        const os::linux_os::LinuxFileTrust trust;
        auto refused = shell::entry::other_users_data_entry(data, trust);
        if (row.refused.empty()) return refused ? "refused: " + *refused : "";
        if (!refused) return "used";
        return refused->find(row.refused) == std::string::npos ? "refused for another reason: " + *refused : "";
      });
      EXPECT_EQ(failure, "");
    }
  }
}

// The shared folder the issue started from: 1777 and root's, or the other user's own.
TEST_F(DataFolderOwner, AFolderAnotherUserOwnsIsRefusedAndRootsStickyOneIsJudgedByItsEntries) {
  struct FolderCase {
    const char* name;
    char owner;
    mode_t mode;
    bool refused;
  };
  for (const auto& row : {FolderCase{"the other user's folder", 'o', 0755, true},
                          FolderCase{"the other user's shared folder", 'o', 01777, true},
                          FolderCase{"root's shared folder, empty", 'r', 01777, false}}) {
    SCOPED_TRACE(row.name);
    fixtures::TempDir root("data-owner", fixtures::TempReach::OtherUsers);
    fs::permissions(root.path(), fs::perms(0755));
    const fs::path data = root.path() / "shared";
    fs::create_directory(data);
    ASSERT_EQ(::chown(data.c_str(), uid_of(row.owner), uid_of(row.owner)), 0);
    ASSERT_EQ(::chmod(data.c_str(), row.mode), 0);
    const std::string failure = tests::run_in_child_as(accounts_.owner.uid, accounts_.owner.gid, [&]() -> std::string {
      auto refused = shell::entry::other_users_data_entry(data, os::linux_os::LinuxFileTrust());
      if (refused.has_value() == row.refused) return "";
      return refused ? "refused: " + *refused : "used";
    });
    EXPECT_EQ(failure, "");
  }
}

// Without HOME (cron, su, env -i) the folder is the one the desktop session uses, never the
// folder the program was started from, where another user left a history and settings.
TEST_F(DataFolderOwner, WithoutHomeTheDataFolderIsInThePasswordDatabasesHome) {
  const fs::path home = accounts_.owner.home;
  ASSERT_TRUE(home.is_absolute()) << home;
  fs::remove_all(home);
  fs::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), accounts_.owner.uid, accounts_.owner.gid), 0);
  fixtures::TempDir shared("data-start", fixtures::TempReach::OtherUsers);
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  plant(shared.path(), "history.db", accounts_.other.uid, 0666);
  plant(shared.path(), "settings.json", accounts_.other.uid, 0666);

  struct StartCase {
    const char* name;
    bool with_home;
    mode_t umask;
  };
  for (const auto& row : {StartCase{"without HOME, umask 002", false, 002}, StartCase{"without HOME, umask 077", false, 077},
                          StartCase{"with HOME, umask 002", true, 002}}) {
    SCOPED_TRACE(row.name);
    const std::string failure = tests::run_in_child_as(accounts_.owner.uid, accounts_.owner.gid, [&]() -> std::string {
      fixtures::forget_data_folder();
      ::umask(row.umask);
      for (const char* name : {"HOME", "XDG_DATA_HOME", "APPDATA", "MARVOLEN_APP_DATA_DIR"}) ::unsetenv(name);
      if (row.with_home) ::setenv("HOME", home.c_str(), 1);
      if (::chdir(shared.path().c_str()) != 0) return "cannot enter the shared folder";
      auto folder = settings::app_data_dir(os::linux_os::LinuxEnvironment(), os::linux_os::LinuxProcessInfo(),
                                           os::linux_os::LinuxFileTrust());
      if (!folder) return "no data folder: " + folder.error().message();
      const fs::path expected = home / ".local" / "share" / "Velloran";
      if (*folder != expected) return "the data folder is " + folder->string();
      if (!fs::is_directory(expected)) return "the data folder was not made";
      return "";
    });
    EXPECT_EQ(failure, "");
  }
  fs::remove_all(home);
}

}  // namespace
