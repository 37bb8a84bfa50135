#pragma once

#include <string>
#include <string_view>

namespace velloran::framework::gtk {

// The script every page gets before its own: window.__VELLORAN__ for the window `label`.
std::string page_bridge_script(std::string_view label);

}  // namespace velloran::framework::gtk
