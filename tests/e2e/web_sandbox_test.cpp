// The program's pages run in WebKit's web-process sandbox when the display can be reached from
// inside it, and without it (saying why) when the display has no socket file or the runtime
// folder is too long for the sandbox's sockets: the pages work either way.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "driven_program_test.h"
#include "process_tree.h"

namespace velloran::e2e {
namespace {

namespace fs = std::filesystem;

struct SandboxCase {
  const char* name;
  bool display_socket;
  const char* web_process_parent;
  // Placeholder {display}, {socket} and {runtime}: the session's.
  std::string log_line;
  // The length of the path of XDG_RUNTIME_DIR, when not the session's own.
  std::optional<std::size_t> runtime_length = std::nullopt;
  friend void PrintTo(const SandboxCase& c, std::ostream* out) { *out << c.name; }
};

std::string filled(std::string text, const fixtures::DesktopSession& desktop) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{display}", desktop.display_name()},
                                    {"{socket}", "/tmp/.X11-unix/X" + desktop.display_name().substr(1)},
                                    {"{runtime}", desktop.runtime_dir()}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), value);
  }
  return text;
}

std::string namespace_of(pid_t pid, const char* kind) {
  std::error_code error;
  return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "ns" / kind, error).string();
}

class WebSandboxTest : public DrivenProgramTest, public ::testing::WithParamInterface<SandboxCase> {
 protected:
  fixtures::DesktopSessionOptions options() const override {
    auto options = fixtures::onboarded_session(true, false);
    options.display_socket = GetParam().display_socket;
    options.runtime_folder_length = GetParam().runtime_length;
    return options;
  }
};

TEST_P(WebSandboxTest, ThePagesWorkAndRunSandboxedOnlyWhereTheSandboxCanStart) {
  const SandboxCase& c = GetParam();
  auto switched = program_->switch_to_page("Velloran Overlay");
  ASSERT_TRUE(switched) << switched.error() << "\n" << program_->log_tail();
  auto version = driver().execute_script("return window.__VELLORAN__.invoke('get_app_version');");
  ASSERT_TRUE(version) << version.error();
  EXPECT_TRUE(version->is_string() && !version->get<std::string>().empty()) << version->dump();

  const auto web_processes = fixtures::web_processes_of(getpid());
  ASSERT_FALSE(web_processes.empty());
  for (pid_t web : web_processes) {
    auto facts = fixtures::process_facts(web);
    auto parent = facts ? fixtures::process_facts(facts->parent) : std::nullopt;
    ASSERT_TRUE(parent) << web;
    EXPECT_EQ(parent->name, c.web_process_parent);
    EXPECT_EQ(namespace_of(web, "net") != namespace_of(getpid(), "net"), std::string_view(c.web_process_parent) == "bwrap");
  }
  const auto expected = filled(c.log_line, program_->desktop());
  EXPECT_EQ(program_->log_lines_with(expected).size(), 1u) << expected << "\n" << program_->log_tail();
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WebSandboxTest,
    ::testing::Values(
        SandboxCase{"WithItsSocketFile", true, "bwrap", "The pages run in the web-process sandbox"},
        SandboxCase{"AbstractSocketOnly", false, "velloran",
                    "The pages run without the web-process sandbox: the display {display} cannot be reached from "
                    "inside it: {socket}: No such file or directory (os error 2)"},
        // The sockets of the sandbox's D-Bus proxies go in the runtime folder.
        SandboxCase{"LongRuntimeFolder", true, "velloran",
                    "The pages run without the web-process sandbox: the runtime folder {runtime} is too long for the "
                    "sockets of the sandbox's D-Bus proxies (200 characters, at most 79)",
                    200}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::e2e
