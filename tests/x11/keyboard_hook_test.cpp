#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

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

// A hook on its own pumping thread that answers PassOn and reports every event.
class RecordingHook {
 public:
  explicit RecordingHook(os::KeyboardHook& keyboard) : loop_(keyboard.create_message_loop()) {
    auto [sender, receiver] = support::Channel<Seen>::create();
    receiver_.emplace(std::move(receiver));
    auto installed = keyboard.install(
        *loop_,
        [sender](const KeyEvent& event) {
          (void)sender.send({event.vk_code, os::is_key_down_message(event.message), event.injected,
                             os::is_self_injected(event)});
          return os::HookVerdict::PassOn;
        },
        {});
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
