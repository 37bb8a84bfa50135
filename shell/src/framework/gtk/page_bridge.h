#pragma once

#include <string>
#include <string_view>

namespace velloran::framework::gtk {

// The script every page gets before its own, in its top frame only: window.__VELLORAN__ for the
// window `label`. Every call carries `token`, which only this script holds: WebKit hands the
// message handler to every frame of the page, and a frame's own calls lack it.
std::string page_bridge_script(std::string_view label, std::string_view token);

// A fresh random token, 32 hexadecimal digits.
std::string fresh_bridge_token();

}  // namespace velloran::framework::gtk
