#include "framework/plugins/window_plugin.h"

#include <fmt/format.h>

#include <functional>
#include <map>

#include "support/expected.h"

namespace velloran::framework {
namespace {

using Result = Expected<Json, std::string>;
using Operation = std::function<Result(Window&)>;

template <typename T>
Result as_json(WindowResult<T> result) {
  if (!result) return forward_error(result);
  if constexpr (std::is_void_v<T>) {
    return nullptr;
  } else if constexpr (std::is_same_v<T, PhysicalSize>) {
    return Json{{"width", result->width}, {"height", result->height}};
  } else if constexpr (std::is_same_v<T, PhysicalPosition>) {
    return Json{{"x", result->x}, {"y", result->y}};
  } else {
    return Json(*result);
  }
}

template <auto Method>
Operation op() {
  return [](Window& window) { return as_json((window.*Method)()); };
}

const std::map<std::string_view, Operation>& operations() {
  static const std::map<std::string_view, Operation> table = {
      {"show", op<&Window::show>()},
      {"hide", op<&Window::hide>()},
      {"close", op<&Window::close>()},
      {"minimize", op<&Window::minimize>()},
      {"unminimize", op<&Window::unminimize>()},
      {"set_focus", op<&Window::set_focus>()},
      {"center", op<&Window::center>()},
      {"start_dragging", op<&Window::start_dragging>()},
      {"toggle_maximize", op<&Window::toggle_maximize>()},
      {"internal_toggle_maximize", op<&Window::toggle_maximize>()},
      {"inner_size", op<&Window::inner_size>()},
      {"outer_position", op<&Window::outer_position>()},
      {"scale_factor", op<&Window::scale_factor>()},
      {"is_visible", op<&Window::is_visible>()},
      {"is_focused", op<&Window::is_focused>()},
      {"title", op<&Window::title>()},
  };
  return table;
}

}  // namespace

bool WindowPlugin::handle(std::string_view command, Invocation& call) {
  auto found = operations().find(command);
  if (found == operations().end()) return false;
  if (!call.window) {
    call.responder.reject(fmt::format("window not found: {}", call.window_label));
    return true;
  }
  call.responder.answer(found->second(*call.window));
  return true;
}

}  // namespace velloran::framework
