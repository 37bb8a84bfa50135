// A data folder where another user left a history, settings and folders the program would write
// into: the program takes none of it, says why and ends, and the other user's files stay as
// they were.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "desktop_session.h"
#include "eventually.h"
#include "local_users.h"

namespace velloran::fixtures {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every entry below the folder: its owner, mode and, for a file, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string bytes;
    if (S_ISREG(info.st_mode)) bytes.assign(std::istreambuf_iterator<char>(std::ifstream(entry.path()).rdbuf()), {});
    entries[entry.path().string()] = fmt::format("{} {:o} {}", info.st_uid, info.st_mode & 07777, bytes);
  }
  return entries;
}

bool ended(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] == 'Z';
}

void plant(const fs::path& path, uid_t owner, mode_t mode, std::string_view bytes) {
  if (bytes.empty()) {
    fs::create_directory(path);
  } else {
    std::ofstream(path) << bytes;
  }
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(OtherUsersDataTest, AShared1777FolderWithAnotherUsersFilesIsNeverUsed) {
  auto other = local_user("velloran-other");
  if (!other) VELLORAN_SKIP_WITHOUT_USERS(other.error());
  auto session = DesktopSession::start();
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path shared = desktop.data_dir();
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  plant(shared / "history.db", other->uid, 0666, "their history");
  plant(shared / "settings.json", other->uid, 0666, "{\"selected_language\": \"de\"}");
  plant(shared / "logs", other->uid, 0777, "");
  plant(shared / "failsafe", other->uid, 0777, "");
  const auto before = snapshot(shared);

  struct Start {
    const char* name;
    mode_t umask;
    bool home;
  };
  for (const Start start : {Start{"umask 002 with HOME", 002, true}, Start{"umask 077 without HOME", 077, false},
                            Start{"umask 002 without HOME", 002, false}}) {
    SCOPED_TRACE(start.name);
    EnvironmentChanges changes;
    if (!start.home) changes["HOME"] = "";
    const mode_t saved = ::umask(start.umask);
    auto started = desktop.start_program({}, changes);
    ::umask(saved);
    ASSERT_TRUE(started) << started.error();
    const pid_t pid = desktop.program_pid();
    EXPECT_TRUE(eventually([&] { return ended(pid); }, 60s)) << "the program runs on the other user's files";
    EXPECT_EQ(desktop.stop_program(), 1);
    EXPECT_EQ(snapshot(shared), before);
  }
}

}  // namespace
}  // namespace velloran::fixtures
