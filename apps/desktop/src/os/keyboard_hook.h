#pragma once
// The low-level keyboard hook of the desktop: a procedure that sees every key event of the
// user's session before any application does and answers whether the event goes on or is
// swallowed, plus the asynchronous key state and the pointer position that the hotkey logic
// reads beside it. Codes are Windows virtual-key codes and messages are the Windows key
// messages, whatever the implementation underneath.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/expected.h"

namespace velloran::os {

namespace key_message {
inline constexpr std::uint32_t kKeyDown = 0x0100;
inline constexpr std::uint32_t kKeyUp = 0x0101;
inline constexpr std::uint32_t kSysKeyDown = 0x0104;
inline constexpr std::uint32_t kSysKeyUp = 0x0105;
}  // namespace key_message

inline bool is_key_down_message(std::uint32_t message) {
  return message == key_message::kKeyDown || message == key_message::kSysKeyDown;
}
inline bool is_key_up_message(std::uint32_t message) {
  return message == key_message::kKeyUp || message == key_message::kSysKeyUp;
}

struct KeyEvent {
  // Negative hook codes must be passed on without looking at the event.
  int code = 0;
  std::uint32_t message = key_message::kKeyDown;
  std::uint32_t vk_code = 0;
  // Synthesized by some program rather than typed.
  bool injected = false;
  // The tag the injecting program attached; see os/synthetic_input.h.
  std::uint64_t extra_info = 0;
};

enum class HookVerdict { PassOn, Swallow };

using KeyboardProcedure = std::function<HookVerdict(const KeyEvent&)>;
// The keys the procedure may swallow at this moment. A desktop that cannot take back a key
// once delivered (X11) must hold these keys back before they are pressed; a Swallow verdict
// for any other key is passed on. Read again for every event and every few milliseconds.
using SwallowableKeys = std::function<std::vector<std::uint32_t>()>;

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The message pump of one thread. Installed procedures run inside run() on that thread.
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  // Pumps until quit() is called or the pump fails. A quit that came before run() started is
  // kept, so run() then returns at once: a stop can never be lost.
  virtual void run() = 0;
  // Callable from any thread, any number of times.
  virtual void quit() = 0;
  // The keys a hook may hold back have changed: a waiting pump looks at its hooks now.
  virtual void wake() {}
};

// An installed hook; destroying it removes the hook (from any thread).
class InstalledHook {
 public:
  virtual ~InstalledHook() = default;
};

class KeyboardHook {
 public:
  virtual ~KeyboardHook() = default;

  virtual std::unique_ptr<MessageLoop> create_message_loop() = 0;
  // Calls the procedure for every key event of the session, on the thread that runs the loop.
  // The error is the system's text when installation is refused.
  virtual Expected<std::unique_ptr<InstalledHook>, std::string> install(MessageLoop& loop,
                                                                             KeyboardProcedure procedure,
                                                                             SwallowableKeys swallowable) = 0;
  // Whether the key is down right now (the high bit of the asynchronous key state).
  virtual bool is_key_down(std::uint32_t vk_code) const = 0;
  // Nothing when the position cannot be read.
  virtual std::optional<ScreenPoint> cursor_position() const = 0;
};

}  // namespace velloran::os
