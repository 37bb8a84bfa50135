// Another program changing the keyboard map (a layout switch) must reach the keys our synthetic
// input sends next: the single keys of the paste chords and the typing.

#include <gtest/gtest.h>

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

  client_->swap_keys(XK_v, XK_x);
  GetParam().type_v_then_x(*synthetic_);
  ASSERT_TRUE(target.wait_typed(4, 10s)) << target.typed();
  EXPECT_EQ(target.typed(), "vxvx");

  // And back, as a second switch would.
  client_->swap_keys(XK_v, XK_x);
  GetParam().type_v_then_x(*synthetic_);
  ASSERT_TRUE(target.wait_typed(6, 10s)) << target.typed();
  EXPECT_EQ(target.typed(), "vxvxvx");
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyboardMapChange, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velloran::testing
