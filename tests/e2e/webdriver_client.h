#pragma once
// A W3C WebDriver client over HTTP on loopback: the commands the end-to-end tests use, each
// answering the command's "value" or the driver's error as "<error>: <message>".

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.h"

namespace velloran::e2e {

using Json = nlohmann::json;

// A top-level window's place and outer size in screen pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
  friend std::ostream& operator<<(std::ostream& out, const WindowRect& rect) {
    return out << rect.width << "x" << rect.height << " at (" << rect.x << ", " << rect.y << ")";
  }
};

class WebDriverClient {
 public:
  explicit WebDriverClient(int port);
  ~WebDriverClient();
  WebDriverClient(const WebDriverClient&) = delete;
  WebDriverClient& operator=(const WebDriverClient&) = delete;

  // Whether the driver says it can take a new session.
  bool ready();
  // Starts the session that the later commands go to; its capabilities.
  Expected<Json, std::string> new_session(const Json& capabilities);
  Expected<void, std::string> delete_session();

  Expected<std::vector<std::string>, std::string> window_handles();
  Expected<std::string, std::string> current_window();
  Expected<void, std::string> switch_to_window(const std::string& handle);
  // A new top-level browsing context; its handle.
  Expected<std::string, std::string> new_window();
  Expected<std::string, std::string> title();
  // The current window's rect as the driver reads it from the window system.
  Expected<WindowRect, std::string> window_rect();
  Expected<std::string, std::string> current_url();
  Expected<std::string, std::string> page_source();
  // The function body runs in the current window with `arguments`; what it returns.
  Expected<Json, std::string> execute_script(std::string_view body, Json arguments = Json::array());
  // The same, finished when the body calls its last argument.
  Expected<Json, std::string> execute_async_script(std::string_view body, Json arguments = Json::array());

  // Elements by CSS selector in the current window; finding waits up to the implicit wait.
  Expected<void, std::string> set_implicit_wait(std::chrono::milliseconds wait);
  Expected<std::string, std::string> find_element(const std::string& css);
  Expected<std::vector<std::string>, std::string> find_elements(const std::string& css);
  Expected<void, std::string> click(const std::string& element);
  // Real key input, as a user types it (React sees every keystroke).
  Expected<void, std::string> send_keys(const std::string& element, std::string_view text);
  Expected<void, std::string> clear(const std::string& element);
  // The rendered text.
  Expected<std::string, std::string> text(const std::string& element);
  // An element argument for execute_script.
  static Json element_reference(const std::string& element);

  // Any command: its "value".
  Expected<Json, std::string> send(std::string_view method, const std::string& path,
                                        const std::optional<Json>& body = std::nullopt);

 private:
  std::string session_path(std::string_view rest) const;

  std::string base_;
  std::string session_id_;
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace velloran::e2e
