#pragma once
// The application context the framework is built with, every value fixed by the build.

#include "framework/app_context.h"

namespace velloran::app_context {

inline constexpr std::string_view kOverlayLabel = "overlay";

framework::AppContext generate_context();

// Who the application is; the version is the build's one version text, parsed.
framework::PackageInfo package_info();

// The one window the framework creates at start, hidden until the shell shows it.
framework::WindowOptions overlay_window_options();

}  // namespace velloran::app_context
