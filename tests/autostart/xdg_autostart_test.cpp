// The Run key on this desktop: the XDG autostart folder of a private configuration home.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "child_process.h"
#include "eventually.h"
#include "os/linux/registry.h"
#include "os/sim/sim_desktop.h"
#include "platform/windows/autostart.h"
#include "support/utf16.h"
#include "support/whole_file.h"
#include "temp_dir.h"

namespace velloran::platform::windows {
namespace {

namespace fs = std::filesystem;

class XdgAutostart : public ::testing::Test {
 protected:
  XdgAutostart() {
    environment_->set("XDG_CONFIG_HOME", (home_.path() / "config").string());
    facilities_.registry = std::make_shared<os::linux_os::LinuxRegistry>(environment_, home_.path() / "gtk.ini");
    facilities_.process = process_;
    process_->set_current_exe(home_.path() / "bin" / "velloran");
  }
  fs::path folder() const { return home_.path() / "config" / "autostart"; }
  fs::path entry() const { return folder() / "Velloran.desktop"; }
  void write_entry(const std::string& text) {
    fs::create_directories(folder());
    std::ofstream(entry()) << text;
  }
  std::unique_ptr<os::RegistryKey> open(os::RegistryRights rights = os::RegistryRights::Query | os::RegistryRights::SetValue) {
    auto key = facilities_.registry->open_key(os::RegistryHive::CurrentUser, os::kRunKey, rights);
    EXPECT_TRUE(key.has_value()) << key.error().text;
    return key ? std::move(*key) : nullptr;
  }

  fixtures::TempDir home_{"xdg-autostart"};
  std::shared_ptr<os::sim::SimEnvironment> environment_ = std::make_shared<os::sim::SimEnvironment>();
  std::shared_ptr<os::sim::SimProcessInfo> process_ = std::make_shared<os::sim::SimProcessInfo>();
  os::Facilities facilities_;
};

TEST_F(XdgAutostart, EnableMakesTheFolderAndAValidEntry) {
  ASSERT_FALSE(fs::exists(home_.path() / "config"));
  EXPECT_FALSE(read_autostart_status(facilities_)->enabled);
  ASSERT_TRUE(set_autostart(facilities_, true).has_value());
  ASSERT_TRUE(fs::is_regular_file(entry()));
  EXPECT_EQ(fixtures::run_program({"desktop-file-validate", entry().string()}), 0);
  auto text = support::read_whole_text_file(entry(), 1 << 16, support::Links::Refuse).value();
  EXPECT_NE(text.find("\nName=Velloran\n"), std::string::npos);
  EXPECT_NE(text.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
  auto status = read_autostart_status(facilities_);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->enabled && status->path_matches_current_exe && !status->legacy);
  ASSERT_TRUE(set_autostart(facilities_, false).has_value());
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(XdgAutostart, CommandsReadBackAsWritten) {
  const std::string commands[] = {
      "\"/opt/Velloran/velloran\"",
      "\"/opt/a b/$HOME/`id`/\\x\\\"q\\\"/100%/%u/velloran\"",
      "\"/opt/new\nline/\ttab/velloran\"",
      "\" /lead/and/trail \"",
      "\"/opt/velloran\" --hidden 50%",
      "/opt/plain/velloran --flag",
      "\"\"",
      "",
  };
  auto key = open();
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(key->set_string("Velloran", support::utf8_to_utf16_lossy(command)).has_value());
    EXPECT_EQ(read_autostart_registry_value(*key, "Velloran").value(), command);
  }
}

TEST_F(XdgAutostart, LaunchingTheEntryStartsTheProgram) {
  // A program path with a blank, a dollar sign and a double quote in it.
  const fs::path bin = home_.path() / "my \"apps\" $HOME";
  fs::create_directories(bin);
  const fs::path program = bin / "velloran";
  const fs::path marker = home_.path() / "started";
  std::ofstream(program) << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  process_->set_current_exe(program);
  ASSERT_TRUE(set_autostart(facilities_, true).has_value());
  EXPECT_TRUE(read_autostart_status(facilities_)->path_matches_current_exe);
  EXPECT_EQ(read_autostart_status(facilities_)->registered_path, program);
  ASSERT_EQ(fixtures::run_program({"gio", "launch", entry().string()}, {{"DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}}), 0);
  EXPECT_TRUE(fixtures::eventually([&] { return fs::exists(marker); }, fixtures::slow::kProgramStart));
}

TEST_F(XdgAutostart, EntriesTheDesktopDisabledOrDoesNotKnow) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> failure;  // the status error; nothing: reads absent
  };
  const std::string head = "[Desktop Entry]\nType=Application\nName=Velloran\nExec=/opt/velloran\n";
  const Case cases[] = {
      {"hidden", head + "Hidden=true\n", std::nullopt},
      {"switched off", head + "X-GNOME-Autostart-enabled=false\n", std::nullopt},
      {"no group", "Exec=/opt/velloran\n", "Exec format error (os error 8)"},
      {"a link entry", "[Desktop Entry]\nType=Link\nName=V\nURL=x\n", "Exec format error (os error 8)"},
      {"no Exec", "[Desktop Entry]\nType=Application\nName=V\n", "Exec format error (os error 8)"},
      {"binary garbage", std::string("\x7f" "ELF\x01\x02", 6), "Exec format error (os error 8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_entry(c.text);
    auto status = read_autostart_status(facilities_);
    if (!c.failure) {
      ASSERT_TRUE(status.has_value()) << status.error().message();
      EXPECT_FALSE(status->enabled);
      // What the desktop switched off stays as it is.
      ASSERT_TRUE(set_autostart(facilities_, false).has_value());
      EXPECT_TRUE(fs::exists(entry()));
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().message(),
                "Platform error: Failed to query autostart registry value 'Velloran': " + *c.failure);
    }
  }
}

TEST_F(XdgAutostart, ConfigurationHomeMustBeAFolderOrAbsent) {
  struct Case {
    std::string name;
    std::function<void(os::sim::SimEnvironment&, const fs::path&)> arrange;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"a file", [](auto& env, const fs::path& dir) {
         std::ofstream(dir / "file") << "x";
         env.set("XDG_CONFIG_HOME", (dir / "file").string());
       }, "Not a directory (os error 20)"},
      {"autostart is a file", [](auto& env, const fs::path& dir) {
         fs::create_directories(dir / "cfg");
         std::ofstream(dir / "cfg" / "autostart") << "x";
         env.set("XDG_CONFIG_HOME", (dir / "cfg").string());
       }, "Not a directory (os error 20)"},
      {"relative, no home", [](auto& env, const fs::path&) {
         env.set("XDG_CONFIG_HOME", "relative");
         env.unset("HOME");
       }, "No such file or directory (os error 2)"},
      {"unset, home used", [](auto& env, const fs::path& dir) {
         env.unset("XDG_CONFIG_HOME");
         env.set("HOME", (dir / "home").string());
       }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir("xdg-home");
    c.arrange(*environment_, dir.path());
    auto enabled = set_autostart(facilities_, true);
    if (c.failure) {
      ASSERT_FALSE(enabled.has_value());
      EXPECT_EQ(enabled.error().message(), "Platform error: Failed to open Run registry key: " + *c.failure);
    } else {
      ASSERT_TRUE(enabled.has_value()) << enabled.error().message();
      EXPECT_TRUE(fs::exists(dir.path() / "home" / ".config" / "autostart" / "Velloran.desktop"));
    }
  }
}

TEST_F(XdgAutostart, NamesStayInsideTheFolder) {
  auto key = open();
  for (std::string name : {"../escape", "a/b", "", ".."}) {
    SCOPED_TRACE(name);
    auto set = key->set_string(name, u"\"x\"");
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().text, "Invalid argument (os error 22)");
  }
  EXPECT_FALSE(fs::exists(home_.path() / "config" / "escape.desktop"));
}

TEST_F(XdgAutostart, LegacyEntryIsRemovedOnEnable) {
  fs::create_directories(folder());
  std::ofstream(folder() / "Marvolen.desktop") << "[Desktop Entry]\nType=Application\nName=M\nExec=\"/old/marvolen\"\n";
  EXPECT_TRUE(read_autostart_status(facilities_)->legacy);
  ASSERT_TRUE(set_autostart(facilities_, true).has_value());
  EXPECT_FALSE(fs::exists(folder() / "Marvolen.desktop"));
  EXPECT_FALSE(read_autostart_status(facilities_)->legacy);
}

}  // namespace
}  // namespace velloran::platform::windows
