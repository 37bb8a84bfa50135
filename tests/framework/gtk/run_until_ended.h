#pragma once
// Runs a test's app over its pages until one of its commands ends the run.

#include <memory>
#include <string>

#include "framework/gtk/gtk_app.h"
#include "run_limit.h"
#include "support/expected.h"

namespace velloran::framework::gtk {

// The run's exit code, 2 when 90 s passed first; `app` holds the app while it runs, for the
// commands to end it.
inline Expected<int, std::string> run_until_ended(GtkApp::Builder& builder, AppContext context,
                                                  std::weak_ptr<GtkApp>& app) {
  auto built = builder
                   .setup([](const AppHandle& handle) -> Expected<void, std::string> {
                     fixtures::end_run_after(*handle, 90, 2);
                     return {};
                   })
                   .build(std::move(context));
  if (!built) return std::unexpected(built.error());
  app = *built;
  return (*built)->run_loop([](App&, RunEvent&) {});
}

}  // namespace velloran::framework::gtk
