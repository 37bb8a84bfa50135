#pragma once
// The application context until the generated one with the built pages takes its place: the
// real configuration with four small pages.

#include "framework/app_context.h"

namespace velloran::framework {

// The configuration, package information and grants without pages.
AppContext app_context_without_assets();

AppContext placeholder_context();

}  // namespace velloran::framework
