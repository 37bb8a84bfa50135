#pragma once
// Where a dictation was spoken: the foreground window's title, its process's file name and,
// for a browser, the address it shows.

#include <chrono>
#include <optional>
#include <string>

namespace velloran::services {

struct WindowContext {
  std::string window_title;
  std::string process_name;
  std::optional<std::string> browser_url;
  std::chrono::system_clock::time_point captured_at;
  friend bool operator==(const WindowContext&, const WindowContext&) = default;
};

}  // namespace velloran::services
