#include "settings/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "log_capture.h"
#include "os/linux/file_trust.h"
#include "os/linux/process.h"
#include "os/sim/sim_desktop.h"
#include "process_slots.h"
#include "support/expected.h"
#include "support/log.h"
#include "temp_dir.h"

using namespace velloran;
using namespace velloran::settings;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

class DataFolder : public ::testing::Test {
 protected:
  DataFolder() {
    fixtures::forget_data_folder();
    appdata = root.path() / "appdata";
    desktop.environment().set("APPDATA", appdata.string());
    desktop.process().set_current_exe(root.path() / "app" / "velloran");
    desktop.process().set_temp_dir(root.path() / "tmp");
  }
  ~DataFolder() override { fixtures::forget_data_folder(); }

  fs::path resolve() { return resolve(desktop.file_trust()); }
  fs::path resolve(const os::FileTrust& trust) {
    return *app_data_dir(desktop.environment(), desktop.process(), trust);
  }

  fixtures::TempDir root{"paths"};
  fs::path appdata;
  os::sim::SimDesktop desktop;
};

}  // namespace

TEST_F(DataFolder, ChoiceTable) {
  struct Case {
    const char* name;
    std::optional<std::string> override_dir;  // relative to the temp root unless empty
    const char* exe;                          // relative to the temp root
    bool flag_file = false;
    bool flag_folder = false;
    std::string expected;  // relative to the temp root
  };
  const Case cases[] = {
      {"override", "custom/place", "app/velloran", false, false, "custom/place"},
      {"empty override is unset", "", "app/velloran", false, false, "appdata/Velloran"},
      {"override beats portable", "custom", "app/velloran", true, false, "custom"},
      {"portable marker file", std::nullopt, "app/velloran", true, false, "app/data"},
      {"portable marker folder", std::nullopt, "app/velloran", false, true, "appdata/Velloran"},
      {"deps without dash", std::nullopt, "tools/deps/tool.exe", false, false, "appdata/Velloran"},
      {"deps with dash", std::nullopt, "tools/deps/my-tool.exe", false, false, "tmp/Velloran/deps-runs/my-tool.exe"},
      {"deps is case-sensitive", std::nullopt, "tools/Deps/my-tool.exe", false, false, "appdata/Velloran"},
      {"deps as the file name", std::nullopt, "tools/deps", false, false, "appdata/Velloran"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::forget_data_folder();
    fixtures::TempDir case_root("paths-case");
    desktop.environment().set("APPDATA", (case_root.path() / "appdata").string());
    if (c.override_dir)
      desktop.environment().set(std::string(kAppDataDirVariable),
                                c.override_dir->empty() ? "" : (case_root.path() / *c.override_dir).string());
    else
      desktop.environment().unset(std::string(kAppDataDirVariable));
    fs::path exe = case_root.path() / c.exe;
    desktop.process().set_current_exe(exe);
    desktop.process().set_temp_dir(case_root.path() / "tmp");
    if (c.flag_file) touch(exe.parent_path() / kPortableFlagFileName);
    if (c.flag_folder) fs::create_directories(exe.parent_path() / kPortableFlagFileName);

    auto folder = app_data_dir(desktop.environment(), desktop.process(), desktop.file_trust());
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, case_root.path() / c.expected);
    EXPECT_TRUE(fs::is_directory(*folder));
    EXPECT_EQ(is_portable_mode(desktop.process()), c.flag_file);
  }
}

TEST_F(DataFolder, OverrideIsReturnedEvenWhenItCannotBeCreated) {
  touch(root.path() / "file");
  auto blocked = root.path() / "file" / "below";
  desktop.environment().set(std::string(kAppDataDirVariable), blocked.string());
  EXPECT_EQ(resolve(), blocked);
  // A relative override stays relative.
  fs::path relative = fs::relative(root.path() / "rel", fs::current_path());
  desktop.environment().set(std::string(kAppDataDirVariable), relative.string());
  EXPECT_EQ(resolve(), relative);
  EXPECT_TRUE(fs::is_directory(root.path() / "rel"));
}

TEST_F(DataFolder, UnknownExecutableMeansNoPortableModeAndTheDefaultFolder) {
  desktop.process().set_current_exe(std::unexpected(std::string("gone")));
  EXPECT_FALSE(is_portable_mode(desktop.process()));
  EXPECT_EQ(resolve(), appdata / "Velloran");
}

TEST_F(DataFolder, PortableRootIsFixedForTheProcess) {
  touch(root.path() / "app" / kPortableFlagFileName);
  EXPECT_TRUE(is_portable_mode(desktop.process()));
  fs::remove(root.path() / "app" / kPortableFlagFileName);
  EXPECT_TRUE(is_portable_mode(desktop.process()));
  fixtures::forget_data_folder();
  EXPECT_FALSE(is_portable_mode(desktop.process()));
}

TEST_F(DataFolder, MissingAppDataWarnsOnceAndUsesTheCurrentDirectory) {
  desktop.environment().unset("APPDATA");
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(resolve(), fs::path("."));
  EXPECT_EQ(resolve(), fs::path("."));
  EXPECT_EQ(capture->messages(log::Level::Warn, "marvolen"),
            std::vector<std::string>{"APPDATA environment variable is not set. Using current directory for app data."});
}

TEST_F(DataFolder, OlderFolderMovesOnce) {
  touch(appdata / "Marvolen" / "settings.json");
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(resolve(), appdata / "Velloran");
  EXPECT_EQ(resolve(), appdata / "Velloran");
  EXPECT_FALSE(fs::exists(appdata / "Marvolen"));
  EXPECT_TRUE(fs::exists(appdata / "Velloran" / "settings.json"));
  auto older = (appdata / "Marvolen").string(), newer = (appdata / "Velloran").string();
  EXPECT_EQ(capture->messages(log::Level::Info, "marvolen"),
            std::vector<std::string>{fmt::format("Migrated app data directory from \"{}\" to \"{}\"", older, newer)});
}

TEST_F(DataFolder, BothFoldersPresentLeavesTheOlderOneAlone) {
  touch(appdata / "Marvolen" / "old.txt");
  fs::create_directories(appdata / "Velloran");
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(resolve(), appdata / "Velloran");
  EXPECT_TRUE(fs::exists(appdata / "Marvolen" / "old.txt"));
  EXPECT_TRUE(capture->records().empty());
}

TEST_F(DataFolder, FailedMoveUsesTheOlderFolderUntilTheNextStart) {
  touch(appdata / "Marvolen" / "old.txt");
  // A dangling link at the new name: nothing readable is there, yet the rename cannot replace it.
  fs::create_directory_symlink(root.path() / "nowhere", appdata / "Velloran");
  fixtures::ScopedLogCapture capture;
  EXPECT_EQ(resolve(), appdata / "Marvolen");
  auto warnings = capture->messages(log::Level::Warn, "marvolen");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(fmt::format("Failed to migrate app data directory from \"{}\" to \"{}\": ",
                                                  (appdata / "Marvolen").string(), (appdata / "Velloran").string())))
      << warnings[0];
  EXPECT_TRUE(warnings[0].ends_with(". Using legacy path for this run.")) << warnings[0];

  fs::remove(appdata / "Velloran");
  EXPECT_EQ(resolve(), appdata / "Marvolen");  // fixed for this process
  fixtures::forget_data_folder();                      // the next start
  EXPECT_EQ(resolve(), appdata / "Velloran");
  EXPECT_TRUE(fs::exists(appdata / "Velloran" / "old.txt"));
}

TEST_F(DataFolder, DefaultFolderIsNotCreatedAgainOnceComputed) {
  EXPECT_EQ(resolve(), appdata / "Velloran");
  fs::remove_all(appdata / "Velloran");
  EXPECT_EQ(resolve(), appdata / "Velloran");
  EXPECT_FALSE(fs::exists(appdata / "Velloran"));
}

TEST_F(DataFolder, HistoryAndModelPaths) {
  desktop.environment().set(std::string(kAppDataDirVariable), (root.path() / "data").string());
  EXPECT_EQ(*history_db_path(desktop.environment(), desktop.process(), desktop.file_trust()),
            root.path() / "data" / "history.db");
  EXPECT_FALSE(fs::exists(root.path() / "data" / "history.db"));
  EXPECT_EQ(*models_dir(desktop.environment(), desktop.process(), desktop.file_trust()),
            root.path() / "data" / "models");
  EXPECT_TRUE(fs::is_directory(root.path() / "data" / "models"));

  touch(root.path() / "blocked" / "models");
  desktop.environment().set(std::string(kAppDataDirVariable), (root.path() / "blocked").string());
  fixtures::ScopedLogCapture capture;
  auto models = models_dir(desktop.environment(), desktop.process(), desktop.file_trust());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().kind(), AppError::Kind::SettingsError);
  EXPECT_TRUE(models.error().message().starts_with("Settings error: Failed to create models directory: "))
      << models.error().message();
  EXPECT_EQ(capture->messages(log::Level::Error, "marvolen::errors").size(), 1u);
}

TEST(DepsFolder, Table) {
  struct Case {
    const char* exe;
    std::optional<const char*> expected;
  };
  const Case cases[] = {
      {"/tools/deps/tool.exe", std::nullopt},
      {"/tools/deps/my-tool.exe", "/tmp/Velloran/deps-runs/my-tool.exe"},
      {"/deps/a/b/x-y", "/tmp/Velloran/deps-runs/x-y"},
      {"/tools/Deps/my-tool.exe", std::nullopt},
      {"/tools/deps-x/my-tool.exe", std::nullopt},
      {"/tools/my-tool.exe", std::nullopt},
  };
  for (const auto& c : cases) {
    auto expected = c.expected ? std::optional<fs::path>(*c.expected) : std::nullopt;
    EXPECT_EQ(deps_data_dir_for(c.exe, "/tmp"), expected) << c.exe;
  }
}

TEST(PortableRoot, MarkerMustBeAFileLinksFollowed) {
  fixtures::TempDir root("portable");
  auto exe = root.path() / "velloran";
  EXPECT_FALSE(portable_root_for(exe));
  EXPECT_FALSE(portable_root_for(std::unexpected(std::string("no exe"))));
  EXPECT_FALSE(portable_root_for(fs::path("velloran")));  // no parent folder
  touch(root.path() / "real.flag");
  fs::create_symlink(root.path() / "real.flag", root.path() / kPortableFlagFileName);
  EXPECT_EQ(portable_root_for(exe), root.path());
}

TEST(DarkTheme, DecisionTable) {
  using os::RegistryError;
  using Value = Expected<os::RegistryValue, RegistryError>;
  const std::pair<Value, bool> cases[] = {
      {os::RegistryValue(std::uint32_t{0}), true},
      {os::RegistryValue(std::uint32_t{1}), false},
      {os::RegistryValue(std::uint32_t{0xFFFFFFFF}), false},
      {os::RegistryValue(std::string("0")), false},
      {std::unexpected(RegistryError::NotFound), false},
      {std::unexpected(RegistryError::AccessDenied), false},
      {std::unexpected(RegistryError::WrongType), false},
      {std::unexpected(RegistryError::Other), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(is_dark_theme_value(cases[i].first), cases[i].second) << i;

  os::sim::SimDesktop desktop;
  EXPECT_FALSE(system_uses_dark_theme(desktop.registry()));
  desktop.registry().set(std::string(os::kThemeKey), std::string(os::kLightThemeValue), std::uint32_t{0});
  EXPECT_TRUE(system_uses_dark_theme(desktop.registry()));
}

namespace {
// Sets or unsets variables of the real environment for one scope.
class ScopedVariables {
 public:
  ScopedVariables(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      value ? setenv(name, value, 1) : unsetenv(name);
    }
  }
  ~ScopedVariables() {
    for (auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
}  // namespace

TEST(LinuxEnvironment, AppDataFallsBackToTheUserDataFolder) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::string database_home = std::string(user->pw_dir) + "/.local/share";
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/win/appdata", "/xdg", "/home/u", "/win/appdata"},
      {nullptr, "/xdg", "/home/u", "/xdg"},
      {nullptr, "", "/home/u", "/home/u/.local/share"},
      {nullptr, "relative", "/home/u", "/home/u/.local/share"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share"},
      // Without a usable HOME the home is the password database's, as the desktop session's.
      {nullptr, nullptr, nullptr, database_home},
      {nullptr, nullptr, "relative", database_home},
  };
  os::linux_os::LinuxEnvironment environment;
  for (const auto& c : cases) {
    ScopedVariables vars{{"APPDATA", c.appdata}, {"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}};
    EXPECT_EQ(environment.get("APPDATA"), c.expected) << (c.expected ? *c.expected : "none");
  }
}

// Someone else may have made the shared folder first: then it is not used, and that is said once.
TEST_F(DataFolder, ASharedTemporaryFolderThatIsNotTheUsersOwnIsRefused) {
  const os::linux_os::LinuxFileTrust trust;
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    std::function<void(const fs::path& tmp)> plant;
  };
  const Case cases[] = {
      {"product folder of another user",
       [](const fs::path& tmp) {
         fs::create_directories(tmp / "Velloran");
         ASSERT_EQ(::chown((tmp / "Velloran").c_str(), kNobody, kNobody), 0);
       }},
      {"runs folder writable by all",
       [](const fs::path& tmp) {
         fs::create_directories(tmp / "Velloran" / "deps-runs");
         fs::permissions(tmp / "Velloran" / "deps-runs", fs::perms::all);
       }},
      {"data folder of another user",
       [](const fs::path& tmp) {
         fs::create_directories(tmp / "Velloran" / "deps-runs" / "my-tool.exe");
         ASSERT_EQ(::chown((tmp / "Velloran" / "deps-runs" / "my-tool.exe").c_str(), kNobody, kNobody), 0);
       }},
      {"data folder is a link",
       [](const fs::path& tmp) {
         fs::create_directories(tmp / "Velloran" / "deps-runs");
         fs::create_directories(tmp / "planted");
         fs::create_directory_symlink(tmp / "planted", tmp / "Velloran" / "deps-runs" / "my-tool.exe");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::forget_data_folder();
    fixtures::TempDir case_root("paths-shared");
    const auto tmp = case_root.path() / "tmp";
    desktop.environment().set("APPDATA", (case_root.path() / "appdata").string());
    desktop.process().set_current_exe(case_root.path() / "tools" / "deps" / "my-tool.exe");
    desktop.process().set_temp_dir(tmp);
    c.plant(tmp);
    fixtures::ScopedLogCapture capture(log::Level::Warn);
    EXPECT_EQ(resolve(trust), case_root.path() / "appdata" / "Velloran");
    EXPECT_EQ(resolve(trust), case_root.path() / "appdata" / "Velloran");
    EXPECT_EQ(capture->messages(log::Level::Warn).size(), 1u);
  }
}

// The folders under the temporary folder are judged by the trust handed in, level by level.
TEST_F(DataFolder, TheGivenTrustDecidesOnTheSharedTemporaryFolder) {
  const auto tmp = root.path() / "tmp";
  const auto runs = tmp / "Velloran" / "deps-runs";
  desktop.process().set_current_exe(root.path() / "tools" / "deps" / "my-tool.exe");
  EXPECT_EQ(resolve(), runs / "my-tool.exe");

  for (const auto& level : {tmp / "Velloran", runs, runs / "my-tool.exe"}) {
    SCOPED_TRACE(level.string());
    fixtures::forget_data_folder();
    os::sim::SimFileTrust trust;
    trust.refuse(level, "planted");
    fixtures::ScopedLogCapture capture(log::Level::Warn);
    EXPECT_EQ(resolve(trust), appdata / "Velloran");
    EXPECT_EQ(capture->messages(log::Level::Warn, "marvolen"),
              std::vector<std::string>{fmt::format(
                  "Not keeping app data in the shared temporary folder \"{}\": planted. Using the per-user folder.",
                  level.string())});
  }
}
