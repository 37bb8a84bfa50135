#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "eventually.h"
#include "os/synthetic_input.h"
#include "support/channel.h"
#include "x11_desktop_fixture.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using os::KeyDirection;
using os::KeyEvent;

struct Seen {
  std::uint32_t vk;
  bool down;
  bool injected;
  bool tagged;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << std::hex << "0x" << seen.vk << (seen.down ? " down" : " up") << (seen.injected ? " injected" : "")
             << (seen.tagged ? " tagged" : "");
}

// A hook on its own pumping thread that swallows the given keys, passes on the others and
// reports every event.
class RecordingHook {
 public:
  explicit RecordingHook(os::KeyboardHook& keyboard, std::vector<std::uint32_t> swallowed = {})
      : loop_(keyboard.create_message_loop()) {
    auto [sender, receiver] = support::Channel<Seen>::create();
    receiver_.emplace(std::move(receiver));
    auto installed = keyboard.install(
        *loop_,
        [sender, swallowed](const KeyEvent& event) {
          (void)sender.send({event.vk_code, os::is_key_down_message(event.message), event.injected,
                             os::is_self_injected(event)});
          return std::ranges::find(swallowed, event.vk_code) != swallowed.end() ? os::HookVerdict::Swallow
                                                                                : os::HookVerdict::PassOn;
        },
        [swallowed] { return swallowed; });
    EXPECT_TRUE(installed.has_value()) << installed.error();
    if (installed) hook_ = std::move(*installed);
    pump_ = std::thread([this] { loop_->run(); });
  }
  ~RecordingHook() {
    hook_.reset();
    loop_->quit();
    pump_.join();
  }

  std::vector<Seen> next(std::size_t count) {
    std::vector<Seen> seen;
    while (seen.size() < count) {
      auto event = receiver_->recv_timeout(10s);
      if (!event) break;
      seen.push_back(*event);
    }
    return seen;
  }

 private:
  std::unique_ptr<os::MessageLoop> loop_;
  std::unique_ptr<os::InstalledHook> hook_;
  std::optional<support::Channel<Seen>::Receiver> receiver_;
  std::thread pump_;
};

using X11KeyboardHookTest = X11DesktopFixture;

TEST_F(X11KeyboardHookTest, OtherProgramsKeysAreInjectedAndUntagged) {
  RecordingHook hook(*keyboard_);
  // xdotool presses the left key of a modifier's family along with it.
  xdotool({"key", "Control_R"});
  EXPECT_EQ(hook.next(4), (std::vector<Seen>{{0xA2, true, true, false},
                                             {0xA3, true, true, false},
                                             {0xA2, false, true, false},
                                             {0xA3, false, true, false}}));
}

TEST_F(X11KeyboardHookTest, OurSyntheticKeysCarryTheTag) {
  RecordingHook hook(*keyboard_);
  for (auto [vk, direction] : {std::pair{0x11u, KeyDirection::Down}, {0x56u, KeyDirection::Down},
                               {0x56u, KeyDirection::Up}, {0x11u, KeyDirection::Up}})
    ASSERT_TRUE(synthetic_->send_key(vk, direction).has_value());
  xdotool({"key", "v"});
  EXPECT_EQ(hook.next(6), (std::vector<Seen>{{0xA2, true, true, true},
                                             {0x56, true, true, true},
                                             {0x56, false, true, true},
                                             {0xA2, false, true, true},
                                             {0x56, true, true, false},
                                             {0x56, false, true, false}}));
}

TEST_F(X11KeyboardHookTest, KeyStateAndPointerAreRead) {
  xdotool({"mousemove", "123", "45", "keydown", "Shift_R"});
  EXPECT_TRUE(keyboard_->is_key_down(0xA1));
  EXPECT_TRUE(keyboard_->is_key_down(0x10));
  EXPECT_FALSE(keyboard_->is_key_down(0x11));
  EXPECT_FALSE(keyboard_->is_key_down(0xA3));
  xdotool({"keyup", "Shift_R"});
  EXPECT_FALSE(keyboard_->is_key_down(0x10));
  EXPECT_EQ(keyboard_->cursor_position(), (os::ScreenPoint{123, 45}));
}

// After another program moves the letters, a key is named, and held back, where it is now.
TEST_F(X11KeyboardHookTest, ASwallowedLetterFollowsAChangedMap) {
  client_->focus(client_->create_window({}));
  RecordingHook hook(*keyboard_, {0x56});
  ASSERT_TRUE(fixtures::eventually([&] { return client_->key_grabbed_elsewhere(XK_v); }, fixtures::slow::kDesktop));
  client_->swap_keys(XK_v, XK_x);
  ASSERT_TRUE(fixtures::eventually([&] { return client_->key_grabbed_elsewhere(XK_v); }, fixtures::slow::kDesktop))
      << "the grab stayed";
  EXPECT_FALSE(client_->key_grabbed_elsewhere(XK_x));
  xdotool({"key", "v", "x"});
  // Key and direction only: how a swallowed key's release reads otherwise is not this test's matter.
  std::vector<std::pair<std::uint32_t, bool>> named;
  for (const Seen& seen : hook.next(4)) named.emplace_back(seen.vk, seen.down);
  EXPECT_EQ(named, (std::vector<std::pair<std::uint32_t, bool>>{{0x56, true}, {0x56, false}, {0x58, true},
                                                                  {0x58, false}}));
  auto first = client_->next_key();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->keysym, XK_x) << "the swallowed key reached the window";
}

TEST_F(X11KeyboardHookTest, KeyStateFollowsAChangedMap) {
  EXPECT_FALSE(keyboard_->is_key_down(0x56));
  client_->swap_keys(XK_v, XK_x);
  xdotool({"keydown", "v"});
  EXPECT_TRUE(keyboard_->is_key_down(0x56));
  EXPECT_FALSE(keyboard_->is_key_down(0x58));
  xdotool({"keyup", "v"});
}

TEST(X11KeyboardHookWithoutDisplay, InstallFailsWithTheReason) {
  os::linux_os::X11KeyboardHook keyboard(":65001", std::make_shared<os::linux_os::InjectionLedger>());
  auto loop = keyboard.create_message_loop();
  auto installed = keyboard.install(*loop, [](const KeyEvent&) { return os::HookVerdict::PassOn; }, {});
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "cannot open display \":65001\"");
  EXPECT_EQ(keyboard.cursor_position(), std::nullopt);
}

}  // namespace
}  // namespace velloran::testing
