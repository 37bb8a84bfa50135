#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "compressed_asset.h"
#include "framework/gtk/gtk_app.h"
#include "gtk_test_display.h"
#include "os/linux/web_sandbox.h"
#include "run_limit.h"

#include <webkit2/webkit2.h>

namespace velloran::framework::gtk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script src="/ready.js"></script></head><body></body></html>
)";
constexpr std::string_view kScript = R"(
window.addEventListener('load', () => window.__VELLORAN__.invoke('loaded', {}));
)";

struct ReadyPages {
  std::array<std::vector<std::uint8_t>, 2> streams{fixtures::compressed_asset(kPage),
                                                   fixtures::compressed_asset(kScript)};
  std::array<AssetEntry, 2> entries{AssetEntry{"/index.html", "text/html", streams[0]},
                                    AssetEntry{"/ready.js", "text/javascript", streams[1]}};
  std::array<std::string_view, 1> hashes{"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
};

pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may hold blanks; the state and the parent follow the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

bool descends_from_us(pid_t pid) {
  for (int depth = 0; pid > 1 && depth < 16; ++depth) {
    pid = parent_of(pid);
    if (pid == ::getpid()) return true;
  }
  return false;
}

// The process namespace of each web process this test started.
std::vector<std::string> web_process_namespaces() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    if (!comm.starts_with("WebKitWebProces") || !descends_from_us(std::stoi(name))) continue;
    found.push_back(fs::read_symlink(entry.path() / "ns" / "pid", ec).string());
  }
  return found;
}

TEST(WebSandboxTest, WhereBubblewrapWorksPagesRunInTheirOwnNamespace) {
  ASSERT_FALSE(fixtures::gtk_test_display().empty()) << "no Xvfb or session bus";
  const auto unavailable = os::linux_os::web_sandbox_unavailable_reason();
  auto pages = std::make_shared<ReadyPages>();
  AppContext context;
  context.config.content_security_policy = "default-src 'self'; script-src 'self'";
  context.config.windows = {WindowOptions{.label = "settings", .url = "/", .title = "Sandbox"}};
  context.assets = AssetTable(pages->entries, pages->hashes, {}, pages);

  std::vector<std::string> namespaces;
  std::weak_ptr<GtkApp> weak;
  auto built = GtkApp::Builder()
                   .command("loaded", [&](const Json&, const std::shared_ptr<Window>&) -> Answer {
                     namespaces = web_process_namespaces();
                     weak.lock()->request_exit(0);
                     return nullptr;
                   })
                   .setup([](const AppHandle& app) -> std::expected<void, std::string> {
                     fixtures::end_run_after(*app, 90, 2);
                     return {};
                   })
                   .build(std::move(context));
  ASSERT_TRUE(built) << built.error();
  weak = *built;
  EXPECT_EQ(webkit_web_context_get_sandbox_enabled((*built)->web_context()), !unavailable.has_value());
  ASSERT_EQ((*built)->run_loop([](App&, RunEvent&) {}), 0) << "the page did not load in time";
  if (unavailable) GTEST_SKIP() << *unavailable;

  std::error_code ec;
  const std::string ours = fs::read_symlink("/proc/self/ns/pid", ec).string();
  ASSERT_FALSE(namespaces.empty()) << "no web process found";
  for (const auto& ns : namespaces) EXPECT_NE(ns, ours) << "a web process shares our namespaces";
}

}  // namespace
}  // namespace velloran::framework::gtk
