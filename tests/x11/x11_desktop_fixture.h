#pragma once
// A private Xvfb with this program's X11 keyboard and synthetic input on it, and a test
// client to make windows and to look at what reached them.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "os/linux/x11/x11_injection_ledger.h"
#include "os/linux/x11/x11_keyboard_hook.h"
#include "os/linux/x11/x11_synthetic_input.h"
#include "x11_test_client.h"
#include "xvfb_server.h"

namespace velloran::testing {

class X11DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = fixtures::XvfbServer::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    server_.emplace(std::move(*server));
    ledger_ = std::make_shared<os::linux_os::InjectionLedger>();
    keyboard_ = std::make_shared<os::linux_os::X11KeyboardHook>(display(), ledger_);
    synthetic_ = std::make_shared<os::linux_os::X11SyntheticInput>(display(), ledger_);
    client_ = std::make_unique<fixtures::X11TestClient>(display());
  }

  const std::string& display() const { return server_->display_name(); }

  // xdotool with its arguments, on the test display.
  void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    auto status = fixtures::run_program(arguments, {{"DISPLAY", display()}});
    ASSERT_TRUE(status.has_value()) << status.error();
    ASSERT_EQ(*status, 0);
  }

  std::optional<fixtures::XvfbServer> server_;
  std::shared_ptr<os::linux_os::InjectionLedger> ledger_;
  std::shared_ptr<os::linux_os::X11KeyboardHook> keyboard_;
  std::shared_ptr<os::linux_os::X11SyntheticInput> synthetic_;
  std::unique_ptr<fixtures::X11TestClient> client_;
};

}  // namespace velloran::testing
