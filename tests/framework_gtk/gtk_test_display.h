#pragma once
// GTK meets one display per process, so the suite's Xvfb and session bus live as long as the
// process; the environment points at them.

#include <string>

namespace velloran::fixtures {

// The display's name; empty when no Xvfb or session bus could be started.
const std::string& gtk_test_display();

}  // namespace velloran::fixtures
