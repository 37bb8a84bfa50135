#pragma once
// The CLIPBOARD selection of an X display. A text we put there is held by an unmapped window
// of our own, on its own connection and thread, which answers the requests of programs that
// paste until another program takes the selection. At exit a running clipboard manager gets
// a copy; without one the text goes with the program, as is usual on X.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/clipboard.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

// Which selection: CLIPBOARD, or PRIMARY (what the xterm family pastes).
enum class X11Selection { Clipboard, Primary };

class X11Clipboard final : public Clipboard {
 public:
  // An empty display name means $DISPLAY; nothing connects before the first call.
  explicit X11Clipboard(std::string display_name, X11Selection selection = X11Selection::Clipboard);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  Expected<std::string, ClipboardFailure> read_text() override;
  Expected<void, ClipboardFailure> write_text(std::string_view text) override;
  // Programs ask the owner for the text when they paste: it knows who has.
  std::optional<bool> taken_by_owner_of(std::uint64_t window) override;

  class Owner;

 private:
  // Runs the work on the owner's thread, starting it first when needed.
  Expected<void, ClipboardFailure> on_owner_thread(const std::function<void(Owner&)>& work);

  std::string display_name_;
  X11Selection selection_;
  std::mutex mutex_;
  std::unique_ptr<Owner> owner_;
};

}  // namespace velloran::os::linux_os
