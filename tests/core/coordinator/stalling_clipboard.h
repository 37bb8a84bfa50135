#pragma once
// A clipboard whose owner, once it holds anything but the user's text, answers no read until the
// test lets it: a restore that polls it for the pasted text waits meanwhile.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "held_answer.h"
#include "os/clipboard.h"

namespace velloran::testing {

class StallingClipboard final : public os::Clipboard {
 public:
  StallingClipboard(std::shared_ptr<os::Clipboard> board, std::string users_text)
      : board_(std::move(board)), users_text_(std::move(users_text)) {}

  Expected<std::string, os::ClipboardFailure> read_text() override {
    auto text = board_->read_text();
    if (!text || *text != users_text_) answer_.wait();
    return text;
  }
  Expected<void, os::ClipboardFailure> write_text(std::string_view text) override { return board_->write_text(text); }

  // Reads held so far.
  int stalled() { return answer_.asked(); }
  bool answered_late() { return answer_.answered_late(); }
  void release() { answer_.release(); }

 private:
  std::shared_ptr<os::Clipboard> board_;
  std::string users_text_;
  HeldAnswer answer_;
};

}  // namespace velloran::testing
