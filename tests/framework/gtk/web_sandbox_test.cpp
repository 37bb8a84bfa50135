// The pages' web process runs inside WebKit's sandbox on this machine and the page still reaches
// its commands; the display rules the program decides it by.

#include "framework/gtk/web_sandbox.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "os/linux/process_runner.h"
#include "process_tree.h"
#include "run_until_ended.h"
#include "scripted_page.h"
#include "support/expected.h"
#include "support/file_descriptor.h"
#include "temp_dir.h"

namespace velloran::framework::gtk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/page.js"></script></head><body></body></html>
)";
constexpr std::string_view kScript = R"(
window.addEventListener('load', async () => {
  await window.__VELLORAN__.invoke('report', { answer: await window.__VELLORAN__.invoke('echo', { n: 7 }) });
});
)";

std::string namespace_of(pid_t pid, const char* kind) {
  std::error_code error;
  return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "ns" / kind, error).string();
}

// What the test sees of a web process while its page is calling.
struct WebProcessView {
  std::string parent_name;
  bool own_network = false;
  bool own_processes = false;
  bool sees_test_file = false;
};

TEST(WebSandboxTest, ThePagesWebProcessRunsSandboxedAndItsPageStillCallsCommands) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  os::linux_os::LinuxProcessRunner runner;
  auto supported = web_sandbox_support(runner, fixtures::gtk_test_display(), g_get_user_runtime_dir());
  ASSERT_TRUE(supported) << "this machine runs the sandbox, and the test display has its socket file: "
                         << supported.error();

  fixtures::TempDir folder("web-sandbox");
  const fs::path visible = folder.path() / "outside";
  std::ofstream(visible) << "only outside the sandbox";

  auto context = scripted_page_context(kPage, kScript, {.label = "settings", .url = "/", .title = "Sandbox"});

  Json report;
  std::vector<WebProcessView> seen;
  std::weak_ptr<GtkApp> weak;
  const auto ran = run_until_ended(
      GtkApp::Builder()
          .command("echo", [](const Json& args, const std::shared_ptr<Window>&) -> Answer { return args; })
          .command("report",
                   [&](const Json& args, const std::shared_ptr<Window>&) -> Answer {
                     report = args;
                     for (pid_t web : fixtures::web_processes_of(getpid())) {
                       auto facts = fixtures::process_facts(web);
                       auto parent = facts ? fixtures::process_facts(facts->parent) : std::nullopt;
                       seen.push_back(
                           {parent ? parent->name : "", namespace_of(web, "net") != namespace_of(getpid(), "net"),
                            namespace_of(web, "pid") != namespace_of(getpid(), "pid"),
                            fs::exists(fs::path("/proc") / std::to_string(web) / "root" / visible.relative_path())});
                     }
                     weak.lock()->request_exit(0);
                     return nullptr;
                   }),
      std::move(context), weak);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(*ran, 0) << "the page did not report in time";

  EXPECT_EQ(report, (Json{{"answer", {{"n", 7}}}}));
  ASSERT_FALSE(seen.empty()) << "no web process below the test";
  for (const auto& web : seen) {
    EXPECT_EQ(web.parent_name, "bwrap");
    EXPECT_TRUE(web.own_network);
    EXPECT_TRUE(web.own_processes);
    EXPECT_FALSE(web.sees_test_file) << visible;
  }
}

constexpr std::string_view kLatePage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/page.js"></script></head><body><div id="pill">late</div></body></html>
)";
// Asks to be shown once loaded, then reports after its second frame as a shown page.
constexpr std::string_view kLateScript = R"(
window.addEventListener('load', async () => {
  await window.__VELLORAN__.invoke('show_me', {});
  await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
  await window.__VELLORAN__.invoke('drawn', {});
});
)";

// The threads of a process that draw with GL: WebKit's compositor and Mesa's software renderer.
std::vector<std::string> gl_threads_of(pid_t pid) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.ends_with("Compositor") || name.starts_with("llvmpipe")) found.push_back(name);
  }
  return found;
}

// Inside the sandbox Mesa's shader cache is out of reach: a page drawn with GL there compiled
// all its shaders at the first frame after its window was first shown, for seconds on a busy
// machine.
TEST(WebSandboxTest, APageFirstShownLateIsDrawnWithoutGlInsideTheSandbox) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  os::linux_os::LinuxProcessRunner runner;
  auto supported = web_sandbox_support(runner, fixtures::gtk_test_display(), g_get_user_runtime_dir());
  ASSERT_TRUE(supported) << supported.error();

  auto context = scripted_page_context(kLatePage, kLateScript,
                                       {.label = "tooltip", .url = "/", .title = "Late", .visible = false});

  std::map<pid_t, std::vector<std::string>> gl_threads;
  std::weak_ptr<GtkApp> weak;
  const auto ran = run_until_ended(GtkApp::Builder()
                                       .command("show_me",
                                                [](const Json&, const std::shared_ptr<Window>& window) -> Answer {
                                                  if (auto shown = window->show(); !shown) return forward_error(shown);
                                                  return nullptr;
                                                })
                                       .command("drawn",
                                                [&](const Json&, const std::shared_ptr<Window>&) -> Answer {
                                                  for (pid_t web : fixtures::web_processes_of(getpid()))
                                                    gl_threads[web] = gl_threads_of(web);
                                                  weak.lock()->request_exit(0);
                                                  return nullptr;
                                                }),
                                   std::move(context), weak);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(*ran, 0) << "the page was not drawn in time";

  ASSERT_FALSE(gl_threads.empty()) << "no web process below the test";
  for (const auto& [web, threads] : gl_threads) EXPECT_EQ(threads, std::vector<std::string>()) << "web process " << web;
}

TEST(WebSandboxTest, TheSocketASandboxedWebProcessReachesTheDisplayBy) {
  using Socket = std::optional<UnixSocketAddress>;
  const struct {
    std::string_view display;
    Socket socket;
  } cases[] = {
      {":7", UnixSocketAddress{"/tmp/.X11-unix/X7", false}},
      {":12.0", UnixSocketAddress{"/tmp/.X11-unix/X12", false}},
      // The sandbox keeps the network for these.
      {"unix:3.1", UnixSocketAddress{"/tmp/.X11-unix/X3", true}},
      {"localhost:10.0", std::nullopt},
      {"192.0.2.4:0", std::nullopt},
  };
  for (const auto& c : cases) {
    auto socket = sandboxed_display_socket(c.display);
    ASSERT_TRUE(socket) << c.display << ": " << socket.error();
    EXPECT_EQ(*socket, c.socket) << c.display;
  }
  for (std::string_view display : {"", ":", "host", ":x", ":1x", "unix:.0"}) {
    EXPECT_FALSE(sandboxed_display_socket(display)) << display;
  }
}

TEST(WebSandboxTest, OnlyASocketAServerListensOnAcceptsConnections) {
  fixtures::TempDir folder("display-socket");
  auto listening_at = [](const std::string& name, bool abstract, bool listen) {
    support::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length), 0) << std::strerror(errno);
    if (listen) {
      EXPECT_EQ(::listen(socket.get(), 4), 0);
    }
    return socket;
  };
  const std::string live = (folder.path() / "live").string();
  const std::string left_over = (folder.path() / "left-over").string();
  const std::string abstract = "velloran-test-" + std::to_string(getpid());
  auto server = listening_at(live, false, true);
  auto abstract_server = listening_at(abstract, true, true);
  // A socket file whose server is gone stays behind.
  listening_at(left_over, false, false);
  const std::string plain = (folder.path() / "plain").string();
  std::ofstream(plain) << "not a socket";

  EXPECT_TRUE(accepts_connections({live, false}));
  EXPECT_TRUE(accepts_connections({abstract, true}));
  EXPECT_FALSE(accepts_connections({live, true})) << "the file's name is no abstract socket";
  EXPECT_FALSE(accepts_connections({left_over, false}));
  EXPECT_FALSE(accepts_connections({plain, false}));
  EXPECT_FALSE(accepts_connections({(folder.path() / "missing").string(), false}));
}

}  // namespace
}  // namespace velloran::framework::gtk
