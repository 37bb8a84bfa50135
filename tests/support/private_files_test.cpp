#include "support/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "temp_dir.h"

namespace velloran::support {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrivateFilesTest, AnExistingTreeLosesGroupAndOtherAccessAndLinksAreLeftAlone) {
  fixtures::TempDir root("private-tree");
  fixtures::TempDir outside("private-outside");
  const auto data = root.path() / "Velloran";
  fs::create_directories(data / "logs");
  std::ofstream(data / "settings.json") << "{}";
  std::ofstream(data / "logs" / "velloran.log") << "text";
  std::ofstream(outside.path() / "shared.txt") << "not ours";
  fs::create_symlink(outside.path() / "shared.txt", data / "link");
  fs::create_directory_symlink(outside.path(), data / "folder-link");
  struct Entry {
    fs::path path;
    mode_t before;
    mode_t after;
  };
  const std::vector<Entry> entries = {
      {data, 0755, 0700},
      {data / "logs", 0777, 0700},
      {data / "settings.json", 0644, 0600},
      {data / "logs" / "velloran.log", 0666, 0600},
      {outside.path() / "shared.txt", 0644, 0644},
  };
  for (const auto& entry : entries) ::chmod(entry.path.c_str(), entry.before);

  auto changed = tighten_private_tree(data);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, 4u);
  for (const auto& entry : entries) EXPECT_EQ(mode_of(entry.path), entry.after) << entry.path;

  auto again = tighten_private_tree(data);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u) << "a tight tree is left as it is";
}

TEST(PrivateFilesTest, InASharedFolderOnlyTheNamedEntriesAreTightened) {
  for (const bool folder_is_own : {false, true}) {
    SCOPED_TRACE(folder_is_own);
    fixtures::TempDir root("private-shared");
    fixtures::TempDir outside("private-outside");
    const auto data = root.path();
    fs::create_directories(data / "public_html");
    fs::create_directories(data / "team");
    fs::create_directories(data / "drop");
    fs::create_directories(data / "logs" / "old");
    fs::create_directories(outside.path() / "elsewhere");
    std::ofstream(data / "authorized_keys") << "key";
    std::ofstream(data / "settings.json") << "{}";
    std::ofstream(data / "history.db-wal") << "wal";
    std::ofstream(data / "logs" / "old" / "app.log") << "text";
    std::ofstream(outside.path() / "shared.txt") << "not ours";
    fs::create_symlink(outside.path() / "shared.txt", data / "persistence.jsonl");
    fs::create_directory_symlink(outside.path() / "elsewhere", data / "models");
    struct Entry {
      fs::path path;
      mode_t before;
      mode_t after;
    };
    const std::vector<Entry> entries = {
        {data, 0755, mode_t(folder_is_own ? 0700 : 0755)},
        {data / "public_html", 0755, 0755},
        {data / "team", 02775, 02775},
        {data / "drop", 01777, 01777},
        {data / "authorized_keys", 0644, 0644},
        {outside.path() / "shared.txt", 0644, 0644},
        {outside.path() / "elsewhere", 0755, 0755},
        {data / "settings.json", 0644, 0600},
        {data / "history.db-wal", 0664, 0600},
        {data / "logs", 0755, 0700},
        {data / "logs" / "old", 0777, 0700},
        {data / "logs" / "old" / "app.log", 0644, 0600},
    };
    for (const auto& entry : entries) ::chmod(entry.path.c_str(), entry.before);

    auto changed = tighten_own_entries(
        data, folder_is_own, {{"settings.json", "persistence.jsonl"}, {"history.db"}, {"logs", "models"}});
    ASSERT_TRUE(changed) << changed.error();
    for (const auto& entry : entries) EXPECT_EQ(mode_of(entry.path), entry.after) << entry.path;
  }
}

TEST(PrivateFilesTest, NewFilesAndFoldersAreForTheUserAloneUnderAnyUmask) {
  const mode_t saved = ::umask(0);
  fixtures::TempDir root("private-new");
  restrict_new_files();
  fs::create_directories(root.path() / "a" / "b");
  std::ofstream(root.path() / "a" / "b" / "file") << "x";
  const mode_t folder = mode_of(root.path() / "a");
  const mode_t file = mode_of(root.path() / "a" / "b" / "file");
  ::umask(saved);
  EXPECT_EQ(folder, 0700u);
  EXPECT_EQ(file, 0600u);
}

}  // namespace
}  // namespace velloran::support
