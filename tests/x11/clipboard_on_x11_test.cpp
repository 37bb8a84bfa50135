// The X11 clipboard against another real clipboard program (xclip) on a private display.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "child_process.h"
#include "xclip.h"
#include "eventually.h"
#include "os/linux/x11/x11_clipboard.h"
#include "temp_dir.h"
#include "x11_test_client.h"
#include "xvfb_server.h"

namespace velloran::testing {
namespace {

using Kind = os::ClipboardFailure::Kind;

class ClipboardOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = fixtures::XvfbServer::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    server_.emplace(std::move(*server));
    client_ = std::make_unique<fixtures::X11TestClient>(display());
    clipboard_ = std::make_unique<os::linux_os::X11Clipboard>(display());
  }
  const std::string& display() const { return server_->display_name(); }

  // What xclip pastes from the clipboard in that form; nothing when it fails.
  std::optional<std::string> xclip_paste(const std::string& target = "UTF8_STRING") {
    return testing::xclip_paste(display(), target);
  }
  fixtures::ChildProcess xclip_copy(const std::string& text) {
    auto child = testing::xclip_copy(display(), client_->display(), dir_.path(), text);
    EXPECT_TRUE(child.has_value()) << child.error();
    return std::move(*child);
  }

  fixtures::TempDir dir_{"clipboard_x11"};
  std::optional<fixtures::XvfbServer> server_;
  std::unique_ptr<fixtures::X11TestClient> client_;
  std::unique_ptr<os::linux_os::X11Clipboard> clipboard_;
};

TEST_F(ClipboardOnX11, AnotherProgramPastesWhatWeCopiedInEveryTextForm) {
  ASSERT_TRUE(clipboard_->write_text("caf\u00E9 ok").has_value());
  EXPECT_EQ(xclip_paste(), "caf\u00E9 ok");
  EXPECT_EQ(xclip_paste("text/plain;charset=utf-8"), "caf\u00E9 ok");
  EXPECT_EQ(xclip_paste("STRING"), "caf\xE9 ok");  // Latin-1
  auto targets = xclip_paste("TARGETS");
  ASSERT_TRUE(targets.has_value());
  EXPECT_NE(targets->find("UTF8_STRING"), std::string::npos) << *targets;
  EXPECT_EQ(clipboard_->read_text(), "caf\u00E9 ok");  // from our own copy

  // No Latin-1 form of the euro sign: that form is refused, the others still answer.
  ASSERT_TRUE(clipboard_->write_text("5 \u20AC").has_value());
  EXPECT_EQ(xclip_paste("STRING"), std::nullopt);
  EXPECT_EQ(xclip_paste(), "5 \u20AC");
}

TEST_F(ClipboardOnX11, AMegabyteGoesInPieces) {
  std::string text;
  while (text.size() < (1u << 20)) text += "line of dictation \u00E9\u20AC\n";
  ASSERT_TRUE(clipboard_->write_text(text).has_value());
  auto pasted = xclip_paste();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(pasted->size(), text.size());
  EXPECT_TRUE(*pasted == text);
}

TEST_F(ClipboardOnX11, ReadsAndTakesOverAnotherProgramsClipboard) {
  auto xclip = xclip_copy("theirs \u00E9");
  EXPECT_EQ(clipboard_->read_text(), "theirs \u00E9");
  ASSERT_TRUE(clipboard_->write_text("ours").has_value());
  EXPECT_EQ(xclip.wait(), 0);  // it ends once it lost the selection
  EXPECT_EQ(clipboard_->read_text(), "ours");
  EXPECT_EQ(xclip_paste(), "ours");

  // A bigger text of theirs arrives in pieces too.
  std::string big(600 * 1024, 'x');
  auto second = xclip_copy(big);
  auto read = clipboard_->read_text();
  ASSERT_TRUE(read.has_value()) << static_cast<int>(read.error().kind);
  EXPECT_TRUE(*read == big);
}

TEST_F(ClipboardOnX11, FailuresHaveTheirKinds) {
  auto empty = clipboard_->read_text();
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, Kind::NoText);

  {
    auto xclip = xclip_copy("\xFF\xFE not utf-8");
    auto bad = clipboard_->read_text();
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, Kind::ConversionFailed);
  }

  os::linux_os::X11Clipboard nowhere(":59999");
  auto unsupported = nowhere.write_text("x");
  ASSERT_FALSE(unsupported.has_value());
  EXPECT_EQ(unsupported.error().kind, Kind::NotSupported);
}

}  // namespace
}  // namespace velloran::testing
