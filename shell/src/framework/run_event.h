#pragma once
// What the running loop tells the application's run-event handler.

#include <functional>
#include <optional>
#include <variant>

namespace velloran::framework {

class App;

// The loop is about to end: asked with a code by request_exit, without one when the last
// window went. The handler may keep it running.
class ExitRequested {
 public:
  explicit ExitRequested(std::optional<int> code) : code_(code) {}
  std::optional<int> code() const { return code_; }
  void prevent_exit() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  std::optional<int> code_;
  bool prevented_ = false;
};

// The final event: the process ends with the code once the handler returns.
struct Exit {
  int code = 0;
};

using RunEvent = std::variant<ExitRequested, Exit>;
using RunEventHandler = std::function<void(App& app, RunEvent& event)>;

}  // namespace velloran::framework
