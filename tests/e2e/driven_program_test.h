#pragma once
// The fixture of the tests that drive the real program: SetUp starts it with the test's
// options (skipped in a build without automation), TearDown ends the driver's session.

#include <gtest/gtest.h>

#include <memory>

#include "driven_program.h"
#include "machine_skip.h"

namespace velloran::e2e {

class DrivenProgramTest : public ::testing::Test {
 protected:
  virtual fixtures::DesktopSessionOptions options() const = 0;

  void SetUp() override {
#ifndef VELLORAN_AUTOMATION
    return fixtures::skip_on_this_machine("the program is built without VELLORAN_AUTOMATION");
#endif
    auto started = DrivenProgram::start(options());
    ASSERT_TRUE(started) << started.error();
    program_ = std::move(*started);
  }

  void TearDown() override {
    if (!program_) return;
    auto ended = program_->end_session();
    EXPECT_TRUE(ended) << ended.error();
  }

  WebDriverClient& driver() { return program_->driver(); }

  std::unique_ptr<DrivenProgram> program_;
};

}  // namespace velloran::e2e
