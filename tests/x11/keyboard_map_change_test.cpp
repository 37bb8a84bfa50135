// Our synthetic input keeps what it read of the keyboard map between calls; another program
// changing the map (a layout switch) must reach both its single keys and its typing.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>

#include "typing_target.h"
#include "x11_desktop_fixture.h"

namespace velloran::testing {
namespace {

using namespace std::chrono_literals;
using os::KeyDirection;

// Puts each keysym on the other's key, as a layout switch moves letters, on another connection.
void swap_keys(Display* display, KeySym a, KeySym b) {
  const KeyCode key_a = XKeysymToKeycode(display, a), key_b = XKeysymToKeycode(display, b);
  int per_keycode = 0;
  KeySym* syms_a = XGetKeyboardMapping(display, key_a, 1, &per_keycode);
  KeySym* syms_b = XGetKeyboardMapping(display, key_b, 1, &per_keycode);
  XChangeKeyboardMapping(display, key_a, per_keycode, syms_b, 1);
  XChangeKeyboardMapping(display, key_b, per_keycode, syms_a, 1);
  XFree(syms_a);
  XFree(syms_b);
  XSync(display, False);
}

struct MapCase {
  const char* name;
  // Makes the program type "v" and "x" through the synthetic input.
  std::function<void(os::linux_os::X11SyntheticInput&)> type_v_then_x;
};

void press(os::linux_os::X11SyntheticInput& input, std::uint32_t vk) {
  ASSERT_TRUE(input.send_key(vk, KeyDirection::Down).has_value());
  ASSERT_TRUE(input.send_key(vk, KeyDirection::Up).has_value());
}

const MapCase kCases[] = {
    {"SingleKeys", [](auto& input) { press(input, 0x56); press(input, 0x58); }},
    {"Typing", [](auto& input) { ASSERT_TRUE(input.send_characters(0, u"vx").has_value()); }},
};

class KeyboardMapChange : public X11DesktopFixture, public ::testing::WithParamInterface<MapCase> {};

TEST_P(KeyboardMapChange, TheNextKeysFollowTheNewMap) {
  TypingTarget target(display(), "Gedit");
  GetParam().type_v_then_x(*synthetic_);
  ASSERT_TRUE(target.wait_typed(2, 10s));
  ASSERT_EQ(target.typed(), "vx");

  swap_keys(client_->display(), XK_v, XK_x);
  GetParam().type_v_then_x(*synthetic_);
  ASSERT_TRUE(target.wait_typed(4, 10s));
  EXPECT_EQ(target.typed(), "vxvx");

  // And back, as a second switch would.
  swap_keys(client_->display(), XK_v, XK_x);
  GetParam().type_v_then_x(*synthetic_);
  ASSERT_TRUE(target.wait_typed(6, 10s));
  EXPECT_EQ(target.typed(), "vxvxvx");
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardMapChange, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
