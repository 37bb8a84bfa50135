#pragma once
// What another X client sees of a window: its map state, size, depth and the hints a window
// manager would act on (no window manager runs on the test display).

#include <optional>

struct _XDisplay;

namespace velloran::fixtures {

struct X11WindowFacts {
  bool viewable = false;
  int width = 0;
  int height = 0;
  int depth = 0;
  bool above = false;
  bool skip_taskbar = false;
  bool skip_pager = false;
  bool undecorated = false;
  // An empty input shape: pointer events go to whatever lies below.
  bool takes_no_input = false;
};

std::optional<X11WindowFacts> x11_window_facts(_XDisplay* display, unsigned long window);
unsigned long x11_input_focus(_XDisplay* display);

}  // namespace velloran::fixtures
