#pragma once
// The program started by WebKitWebDriver inside a desktop session, with a driver session on
// it: what every end-to-end test of the pages begins with.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_session.h"
#include "support/expected.h"
#include "webdriver_client.h"
#include "webkit_driver.h"

namespace velloran::e2e {

class DrivenProgram {
 public:
  static Expected<std::unique_ptr<DrivenProgram>, std::string> start(
      const fixtures::DesktopSessionOptions& options);

  fixtures::DesktopSession& desktop() { return *desktop_; }
  WebDriverClient& driver() { return *client_; }
  // What the new session answered.
  const Json& capabilities() const { return capabilities_; }

  // Makes the window whose page has the title the current one.
  Expected<void, std::string> switch_to_page(const std::string& title);
  // xdotool (synthetic input through XTest) on the session's display.
  Expected<void, std::string> xdotool(const std::vector<std::string>& arguments);
  // The default hotkey, Right Ctrl, pressed or released through XTest.
  Expected<void, std::string> hotkey(bool down);
  // A second of loud tone into the pipe microphone, in real time.
  Expected<void, std::string> speak();
  // The last lines of the program's log files, to tell why something never came.
  std::string log_tail(std::size_t lines = 40) const { return desktop_->log_tail(lines); }
  // The lines of the program's log files that hold the text.
  std::vector<std::string> log_lines_with(std::string_view text) const { return desktop_->log_lines_with(text); }
  // Ends the driver's session, which ends the program.
  Expected<void, std::string> end_session() { return client_->delete_session(); }

 private:
  DrivenProgram() = default;
  // Declared in the order they start.
  std::unique_ptr<fixtures::DesktopSession> desktop_;
  std::unique_ptr<WebKitDriver> driver_;
  std::unique_ptr<WebDriverClient> client_;
  Json capabilities_;
};

}  // namespace velloran::e2e
