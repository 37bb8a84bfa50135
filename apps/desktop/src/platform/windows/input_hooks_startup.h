#pragma once
// The hook thread's one report of its start, which the manager waits for.

#include <string>

#include "support/channel.h"
#include "support/expected.h"

namespace velloran::platform::windows {

// Success, or the text of the failure.
using StartupResult = Expected<void, std::string>;
using StartupChannel = support::OneShot<StartupResult>;

}  // namespace velloran::platform::windows
