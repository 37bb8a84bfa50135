#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "os/linux/x11/x11_desktop_windows.h"
#include "os/sim/sim_ui_automation.h"
#include "platform/windows/context.h"
#include "temp_dir.h"
#include "x11_desktop_fixture.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using Properties = fixtures::X11TestClient::WindowProperties;

class DesktopWindowsTest : public X11DesktopFixture {
 protected:
  void SetUp() override {
    X11DesktopFixture::SetUp();
    if (HasFatalFailure()) return;
    windows_ = std::make_shared<os::linux_os::X11DesktopWindows>(display());
  }

  AppResult<services::WindowContext> capture_active(const Properties& properties) {
    client_->set_active_window(client_->create_window(properties));
    return platform::windows::capture_foreground_context({windows_, automation_, &support::SystemClock::instance(), 2s});
  }

  // A copy of a harmless program under that path, running.
  fixtures::ChildProcess run_copy(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file("/bin/sleep", path);
    auto child = fixtures::ChildProcess::start({path.string(), "60"});
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
  }

  std::shared_ptr<os::linux_os::X11DesktopWindows> windows_;
  std::shared_ptr<os::sim::SimUiAutomation> automation_ = std::make_shared<os::sim::SimUiAutomation>();
  fixtures::TempDir dir_{"x11-windows"};
  const std::uint32_t own_pid_ = static_cast<std::uint32_t>(getpid());
};

struct TitleCase {
  const char* name;
  Properties properties;
  std::string title;
};

class WindowTitles : public DesktopWindowsTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitles, AreReadAsTheWindowManagerWouldShowThem) {
  Properties properties = GetParam().properties;
  properties.pid = own_pid_;
  auto context = capture_active(properties);
  ASSERT_TRUE(context.has_value()) << context.error().message();
  EXPECT_EQ(context->window_title, GetParam().title);
  EXPECT_EQ(context->process_name, "test_x11");
  EXPECT_EQ(context->browser_url, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitles,
    ::testing::Values(TitleCase{"empty", {.net_wm_name = ""}, ""},
                      TitleCase{"none_at_all", {}, ""},
                      TitleCase{"cut_to_511", {.net_wm_name = std::string(600, 'x')}, std::string(511, 'x')},
                      TitleCase{"bad_utf8", {.net_wm_name = "a\xFF" "b"}, "a\xEF\xBF\xBD" "b"},
                      TitleCase{"wm_name_only", {.wm_name = "Caf\xE9"}, "Caf\xC3\xA9"},
                      TitleCase{"net_wm_name_wins", {.net_wm_name = "\xC3\xA9t\xC3\xA9", .wm_name = "old"},
                                "\xC3\xA9t\xC3\xA9"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DesktopWindowsTest, WithoutAUsableProcessIdTheCaptureFails) {
  EXPECT_EQ(capture_active({.net_wm_name = "t"}).error().message(), "Platform error: Failed to get process ID");
  EXPECT_EQ(capture_active({.net_wm_name = "t", .pid = own_pid_, .client_machine = "elsewhere.invalid"})
                .error()
                .message(),
            "Platform error: Failed to get process ID");
}

TEST_F(DesktopWindowsTest, AProcessThatIsGoneCannotBeOpened) {
  auto gone = fixtures::ChildProcess::start({"true"});
  ASSERT_TRUE(gone.has_value());
  auto pid = static_cast<std::uint32_t>(gone->pid());
  gone->wait();
  EXPECT_EQ(capture_active({.net_wm_name = "t", .pid = pid}).error().message(),
            "Platform error: Failed to open process: No such file or directory (os error 2)");
}

TEST_F(DesktopWindowsTest, ABrowserNamedProgramKeepsItsTitleWithoutAnAddress) {
  auto program = run_copy(dir_.path() / "MSEdge");
  auto context = capture_active({.net_wm_name = "Start page", .pid = static_cast<std::uint32_t>(program.pid())});
  ASSERT_TRUE(context.has_value()) << context.error().message();
  EXPECT_EQ(context->process_name, "MSEdge");
  EXPECT_EQ(context->window_title, "Start page");
  EXPECT_EQ(context->browser_url, std::nullopt);
}

TEST_F(DesktopWindowsTest, AnImagePathBeyondTheBufferFailsTheQuery) {
  auto deep = dir_.path() / std::string(150, 'd') / std::string(150, 'e') / "program";
  ASSERT_GT(deep.string().size(), 300u);
  auto program = run_copy(deep);
  EXPECT_EQ(capture_active({.net_wm_name = "t", .pid = static_cast<std::uint32_t>(program.pid())}).error().message(),
            "Platform error: Failed to query process name: File name too long (os error 36)");
}

TEST_F(DesktopWindowsTest, WithoutTheActiveMarkTheFocusedTopLevelCounts) {
  auto top = client_->create_window({.net_wm_name = "Focused", .wm_class = std::pair{"editor", "Editor"}});
  auto child = client_->create_child(top);
  client_->set_active_window(std::nullopt);
  EXPECT_EQ(windows_->foreground_window(), std::nullopt);
  client_->focus(child);
  EXPECT_EQ(windows_->foreground_window(), top);
  client_->set_active_window(0);
  EXPECT_EQ(windows_->foreground_window(), top);
  EXPECT_EQ(windows_->class_name(top, 256), u"Editor");
  EXPECT_EQ(windows_->focused_control(top), child);

  auto other = client_->create_window({});
  EXPECT_EQ(windows_->focused_control(other), std::nullopt);
  client_->focus(other);
  EXPECT_EQ(windows_->focused_control(other), other);
}

// The user may pick either name (xterm -name, -class): a terminal is known by both.
TEST_F(DesktopWindowsTest, BothClassNamesAreRead) {
  const std::vector<std::tuple<std::optional<std::pair<std::string, std::string>>, std::u16string, std::u16string>>
      cases = {
          {std::pair{"xterm", "MyShell"}, u"xterm", u"MyShell"},
          {std::pair{"", "Kgx"}, u"", u"Kgx"},
          {std::nullopt, u"", u""},
      };
  for (const auto& [wm_class, instance, window_class] : cases) {
    auto window = client_->create_window({.wm_class = wm_class});
    EXPECT_EQ(windows_->instance_name(window, 256), instance);
    EXPECT_EQ(windows_->class_name(window, 256), window_class);
    EXPECT_EQ(windows_->instance_name(window, 3), instance.substr(0, 2));
  }
}

}  // namespace
}  // namespace velloran::testing
