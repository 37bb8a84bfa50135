#include "os/linux/x11/x11_keymap.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace velloran::os::linux_os {

namespace {

struct KeyName {
  std::uint32_t vk;
  KeySym keysym;
  // The Linux input code of the key's place on a US keyboard; the X keycode is 8 above it.
  unsigned us_position;
};

constexpr unsigned kEvdevOffset = 8;

// The keys the hotkey grammar can name, and the modifiers.
constexpr KeyName kKeys[] = {
    {0x41, XK_a, 30}, {0x42, XK_b, 48}, {0x43, XK_c, 46}, {0x44, XK_d, 32}, {0x45, XK_e, 18},
    {0x46, XK_f, 33}, {0x47, XK_g, 34}, {0x48, XK_h, 35}, {0x49, XK_i, 23}, {0x4A, XK_j, 36},
    {0x4B, XK_k, 37}, {0x4C, XK_l, 38}, {0x4D, XK_m, 50}, {0x4E, XK_n, 49}, {0x4F, XK_o, 24},
    {0x50, XK_p, 25}, {0x51, XK_q, 16}, {0x52, XK_r, 19}, {0x53, XK_s, 31}, {0x54, XK_t, 20},
    {0x55, XK_u, 22}, {0x56, XK_v, 47}, {0x57, XK_w, 17}, {0x58, XK_x, 45}, {0x59, XK_y, 21},
    {0x5A, XK_z, 44},
    {0x30, XK_0, 11}, {0x31, XK_1, 2}, {0x32, XK_2, 3}, {0x33, XK_3, 4}, {0x34, XK_4, 5},
    {0x35, XK_5, 6}, {0x36, XK_6, 7}, {0x37, XK_7, 8}, {0x38, XK_8, 9}, {0x39, XK_9, 10},
    {0xDE, XK_apostrophe, 40}, {0xBC, XK_comma, 51}, {0xBD, XK_minus, 12}, {0xBE, XK_period, 52},
    {0xBF, XK_slash, 53}, {0xBA, XK_semicolon, 39}, {0xBB, XK_equal, 13}, {0xDB, XK_bracketleft, 26},
    {0xDC, XK_backslash, 43}, {0xDD, XK_bracketright, 27}, {0xC0, XK_grave, 41},
    {0x70, XK_F1, 59}, {0x71, XK_F2, 60}, {0x72, XK_F3, 61}, {0x73, XK_F4, 62}, {0x74, XK_F5, 63},
    {0x75, XK_F6, 64}, {0x76, XK_F7, 65}, {0x77, XK_F8, 66}, {0x78, XK_F9, 67}, {0x79, XK_F10, 68},
    {0x7A, XK_F11, 87}, {0x7B, XK_F12, 88},
    {0x26, XK_Up, 103}, {0x28, XK_Down, 108}, {0x25, XK_Left, 105}, {0x27, XK_Right, 106},
    {0x09, XK_Tab, 15}, {0x1B, XK_Escape, 1}, {0x20, XK_space, 57}, {0x0D, XK_Return, 28},
    {0x08, XK_BackSpace, 14}, {0x2E, XK_Delete, 111}, {0x2D, XK_Insert, 110}, {0x24, XK_Home, 102},
    {0x23, XK_End, 107}, {0x21, XK_Prior, 104}, {0x22, XK_Next, 109},
    {0xA0, XK_Shift_L, 42}, {0xA1, XK_Shift_R, 54}, {0xA2, XK_Control_L, 29}, {0xA3, XK_Control_R, 97},
    {0xA4, XK_Alt_L, 56}, {0xA5, XK_Alt_R, 100}, {0xA5, XK_ISO_Level3_Shift, 100},
    {0x5B, XK_Super_L, 125}, {0x5C, XK_Super_R, 126},
};

// The generic modifier codes and the two side-specific keys each stands for.
struct Family {
  std::uint32_t generic, left, right;
};
constexpr Family kFamilies[] = {{0x10, 0xA0, 0xA1}, {0x11, 0xA2, 0xA3}, {0x12, 0xA4, 0xA5}};

const Family* family_of(std::uint32_t vk_code) {
  auto it = std::ranges::find(kFamilies, vk_code, &Family::generic);
  return it == std::end(kFamilies) ? nullptr : &*it;
}

}  // namespace

X11KeyMap::X11KeyMap(_XDisplay* display) {
  int min_keycode = 0, max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  int per_keycode = 0;
  KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1,
                                     &per_keycode);
  for (int keycode = min_keycode; keycode <= max_keycode && keycode < 256; ++keycode) {
    KeySym level0 = syms && per_keycode > 0 ? syms[(keycode - min_keycode) * per_keycode] : NoSymbol;
    auto by_sym = std::ranges::find(kKeys, level0, &KeyName::keysym);
    if (level0 != NoSymbol && by_sym != std::end(kKeys)) {
      vk_by_keycode_[keycode] = by_sym->vk;
      continue;
    }
    auto by_place = std::ranges::find(kKeys, static_cast<unsigned>(keycode) - kEvdevOffset, &KeyName::us_position);
    if (by_place != std::end(kKeys)) vk_by_keycode_[keycode] = by_place->vk;
  }
  if (syms) XFree(syms);
}

std::uint32_t X11KeyMap::vk_of(unsigned keycode) const {
  return keycode < vk_by_keycode_.size() ? vk_by_keycode_[keycode] : 0;
}

std::vector<unsigned> X11KeyMap::keycodes_of(std::uint32_t vk_code) const {
  const Family* family = family_of(vk_code);
  std::vector<unsigned> keycodes;
  for (unsigned keycode = 0; keycode < vk_by_keycode_.size(); ++keycode) {
    std::uint32_t vk = vk_by_keycode_[keycode];
    if (vk == 0) continue;
    if (vk == vk_code || (family && (vk == family->left || vk == family->right))) keycodes.push_back(keycode);
  }
  return keycodes;
}

unsigned X11KeyMap::keycode_to_send(std::uint32_t vk_code) const {
  if (const Family* family = family_of(vk_code)) vk_code = family->left;
  auto keycodes = keycodes_of(vk_code);
  return keycodes.empty() ? 0 : keycodes.front();
}

}  // namespace velloran::os::linux_os
