#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "framework/updater/package_file.h"
#include "temp_dir.h"

namespace velloran::framework::updater {
namespace {

namespace fs = std::filesystem;

// A package downloaded and never installed outlives the process that fetched it; the next start
// removes it and nothing else.
TEST(PackageLeftoversTest, TheNextStartRemovesOnlyPackagesOfThisExecutable) {
  fixtures::TempDir folder("leftovers");
  const auto exe = folder.path() / "velloran";
  std::ofstream(exe) << "program";
  // What a process that ended before installing leaves: mkostemp's six characters after the prefix.
  std::ofstream(folder.path() / ".velloran.update-Ab12Cd") << "package";
  for (const char* name : {".velloran.update-", ".velloran.update-abcdefg", ".other.update-abc123", "notes.txt"})
    std::ofstream(folder.path() / name) << "x";
  fs::create_directory(folder.path() / ".velloran.update-dir123");
  fs::create_symlink(exe, folder.path() / ".velloran.update-lnk123");

  PackageFile::remove_leftovers_beside(exe);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"velloran", ".velloran.update-", ".velloran.update-abcdefg",
                                          ".other.update-abc123", "notes.txt", ".velloran.update-dir123",
                                          ".velloran.update-lnk123"}));
  EXPECT_TRUE(fs::exists(exe));
}

}  // namespace
}  // namespace velloran::framework::updater
