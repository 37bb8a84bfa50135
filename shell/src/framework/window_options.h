#pragma once
// How a window is built. Sizes are logical pixels; the window scales them by its monitor.

#include <optional>
#include <string>

#include "framework/image.h"
#include "support/expected.h"

namespace velloran::framework {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct WindowOptions {
  std::string label{};
  // A page of the application: "/", "/?tab=history", "overlay.html".
  std::string url = "/";
  std::string title{};
  LogicalSize inner_size{800, 600};
  bool centered = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focused = true;
  // A pill the program places itself (near the pointer, over the screen): no window manager
  // moves, decorates, lists or focuses it, and it never takes the keyboard from the user's window.
  bool placed_by_program = false;
  // Drawn with GL even in the web sandbox, which otherwise draws without it: there WebKit adds
  // each frame's partly clear pixels onto the last frame's, and a see-through page redrawn all
  // the time (a level meter) darkens into a box on a compositing desktop.
  bool drawn_with_gl = false;
  // The page may capture the microphone: media streams on, and its own audio-only requests granted.
  bool microphone_capture = false;
  std::optional<Image> icon{};
};

// The builder's icon; refused when its pixels do not fill its size.
Expected<void, std::string> set_icon(WindowOptions& options, Image icon);

}  // namespace velloran::framework
