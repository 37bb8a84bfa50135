#pragma once
// WebKitWebDriver on a free loopback port, in a desktop session's environment, and the
// capabilities that make its sessions start the program with --automation. The program it
// starts ends with the driver, and the driver with the test.

#include <memory>
#include <string>

#include "child_process.h"
#include "support/expected.h"
#include "webdriver_client.h"

namespace velloran::e2e {

class WebKitDriver {
 public:
  // Returns once the driver takes sessions.
  static Expected<std::unique_ptr<WebKitDriver>, std::string> start(
      const fixtures::EnvironmentChanges& environment);

  int port() const { return port_; }

 private:
  WebKitDriver(fixtures::ChildProcess process, int port) : process_(std::move(process)), port_(port) {}
  fixtures::ChildProcess process_;
  int port_;
};

// A new-session request for the program at program_path.
Json program_capabilities(const std::string& program_path);

}  // namespace velloran::e2e
