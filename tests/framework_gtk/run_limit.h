#pragma once
// A limit on a run of the GTK loop: past it the run ends with the given code, so a page that
// never reports fails its test instead of hanging it.

#include <glib.h>

#include "framework/app.h"

namespace velloran::fixtures {

// The timeout's source id; remove it when the run ended otherwise and the app goes.
inline guint end_run_after(framework::App& app, guint seconds, int code) {
  struct Limit {
    framework::App* app;
    int code;
  };
  return g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, seconds,
      [](gpointer data) -> gboolean {
        const auto* limit = static_cast<Limit*>(data);
        limit->app->request_exit(limit->code);
        return G_SOURCE_REMOVE;
      },
      new Limit{&app, code}, [](gpointer data) { delete static_cast<Limit*>(data); });
}

}  // namespace velloran::fixtures
