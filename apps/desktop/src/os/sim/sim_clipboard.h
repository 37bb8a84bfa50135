#pragma once
// A scripted clipboard for tests: text or other content, another program keeping it open for
// a number of attempts, writes it refuses, copies by other programs at given instants of the
// injectable clock, and a log of every read and write.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/clipboard.h"
#include "support/clock.h"
#include "support/expected.h"

namespace velloran::os::sim {

class SimClipboard final : public Clipboard {
 public:
  // Opening is tried this often, this far apart, before the clipboard counts as held.
  static constexpr int kOpenAttempts = 6;
  static constexpr std::chrono::milliseconds kOpenRetryDelay{5};

  // The clock must outlive the clipboard.
  explicit SimClipboard(support::Clock& clock);

  Expected<std::string, ClipboardFailure> read_text() override;
  Expected<void, ClipboardFailure> write_text(std::string_view text) override;

  void set_text(std::string text);
  // Content that is not text (an image).
  void set_non_text();
  void clear();
  // The text held; nothing when it is empty or holds other content.
  std::optional<std::string> text() const;
  bool holds_non_text() const;

  // The next attempts to open it fail, as while another program has it open.
  void set_busy_for(int attempts);
  void refuse_writes(bool refuse);
  // Every access fails with this until cleared with nullopt.
  void fail_with(std::optional<ClipboardFailure> failure);
  // Another program copies this text (nothing: other content) once the clock reaches the instant.
  void copy_at(std::chrono::steady_clock::time_point at, std::optional<std::string> text);
  // Each access takes this long on the clock, as a slow owner would.
  void set_access_delay(std::chrono::nanoseconds delay);

  struct Access {
    enum class Kind { Read, Write } kind;
    // The text written or read; empty for a failed access.
    std::string text;
    bool succeeded;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Access> accesses() const;

 private:
  enum class Holds { Nothing, Text, Other };
  struct ScheduledCopy {
    std::chrono::steady_clock::time_point at;
    std::optional<std::string> text;
  };

  // Opens it (with the retries) and applies the copies that are due; the failure otherwise.
  std::optional<ClipboardFailure> open();
  void record(Access::Kind kind, std::string text, bool succeeded);

  support::Clock& clock_;
  mutable std::mutex mutex_;
  Holds holds_ = Holds::Nothing;
  std::string text_;
  int busy_attempts_ = 0;
  bool refuse_writes_ = false;
  std::optional<ClipboardFailure> failure_;
  std::vector<ScheduledCopy> scheduled_;
  std::chrono::nanoseconds access_delay_{0};
  std::vector<Access> accesses_;
};

}  // namespace velloran::os::sim
