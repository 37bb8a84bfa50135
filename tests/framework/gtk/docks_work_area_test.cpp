// The overlay on desktops whose window manager publishes no work area (i3, or none at all): it
// keeps clear of the bands the docks reserve by their struts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "eventually.h"
#include "gtk_test_display.h"
#include "managed_desktop_probe.h"
#include "shell_beside.h"
#include "window_manager.h"
#include "x11_test_client.h"
#include "x11_window_facts.h"

namespace velloran::framework::gtk {
namespace {

using fixtures::RootPosition;
using Dock = fixtures::X11TestClient::Dock;
using Kind = fixtures::WindowManager::Kind;

struct DocksCase {
  const char* name;
  std::vector<Dock> docks;
  RootPosition overlay_at;
};

// Each place differs from the one before, so a pill left where it was never passes.
const DocksCase kCases[] = {
    {"a top panel", {{.top = 32}}, {0, 32}},
    {"a bottom panel", {{.bottom = 40}}, {0, 0}},
    {"a left panel with the older strut alone", {{.left = 48, .partial = false}}, {48, 0}},
    {"a top panel not mapped", {{.top = 32, .mapped = false}}, {0, 0}},
    {"a top and a left panel", {{.top = 24}, {.left = 48}}, {48, 24}},
    {"two top panels", {{.top = 24}, {.top = 40}}, {0, 40}},
};

class DocksWorkAreaTest : public ::testing::TestWithParam<std::optional<Kind>> {};

TEST_P(DocksWorkAreaTest, TheOverlayGoesBesideTheDocksWhereNoWorkAreaIsPublished) {
  const auto& display = fixtures::gtk_test_display();
  ASSERT_FALSE(display.empty()) << "no Xvfb or session bus";
  std::optional<fixtures::WindowManager> manager;
  if (GetParam()) {
    manager.emplace(display, *GetParam());
    ASSERT_TRUE(manager->running()) << manager->error();
  }
  fixtures::X11TestClient x11(display);
  auto* d = x11.display();

  struct Seen {
    bool shown = false;
    RootPosition position{};
  };
  std::vector<Seen> seen(std::size(kCases));
  run_shell_beside(
      [&](App& app) {
        auto overlay = app.get_window("overlay");
        if (!overlay) return;
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
          std::vector<unsigned long> docks;
          for (const Dock& dock : kCases[i].docks) docks.push_back(x11.create_dock(dock));
          // A manager maps the frame it puts a dock in after the dock itself.
          for (std::size_t k = 0; k < docks.size(); ++k) {
            if (!kCases[i].docks[k].mapped) continue;
            (void)fixtures::eventually(
                [&] {
                  auto facts = fixtures::x11_window_facts(d, docks[k]);
                  return facts && facts->viewable;
                },
                std::chrono::seconds(30));
          }
          (void)overlay->show();
          std::optional<unsigned long> xid;
          seen[i].shown = fixtures::eventually(
              [&] {
                xid = fixtures::find_program_window(d, static_cast<std::uint32_t>(getpid()), "Overlay");
                auto facts = xid ? fixtures::x11_window_facts(d, *xid) : std::nullopt;
                return facts && facts->viewable;
              },
              std::chrono::seconds(60));
          if (xid) {
            (void)fixtures::eventually(
                [&] { return fixtures::root_position(d, *xid) == kCases[i].overlay_at; }, std::chrono::seconds(10));
            seen[i].position = fixtures::root_position(d, *xid);
          }
          (void)overlay->hide();
          // As between two dictations: the next show comes after the hide has reached the server.
          if (xid)
            (void)fixtures::eventually(
                [&] {
                  auto facts = fixtures::x11_window_facts(d, *xid);
                  return facts && !facts->viewable;
                },
                std::chrono::seconds(30));
          for (unsigned long dock : docks) x11.destroy_window(dock);
        }
      },
      150);

  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    ASSERT_TRUE(seen[i].shown) << "the overlay did not show";
    EXPECT_EQ(seen[i].position, kCases[i].overlay_at);
  }
}

INSTANTIATE_TEST_SUITE_P(Managers, DocksWorkAreaTest, ::testing::Values(std::nullopt, Kind::I3),
                         [](const auto& info) { return info.param ? "UnderI3" : "WithoutAWindowManager"; });

}  // namespace
}  // namespace velloran::framework::gtk
