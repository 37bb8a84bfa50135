#pragma once
// The desktop's clipboard as the insertion code uses it: its text, and replacing its content
// by a text. Texts are UTF-8 here; each implementation converts to what its clipboard holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::os {

struct ClipboardFailure {
  enum class Kind {
    // Empty, or holding something other than text.
    NoText,
    // No clipboard in this session (no display, for one).
    NotSupported,
    // Another program keeps it open or does not answer.
    HeldByAnotherParty,
    // The text could not be converted to or from the clipboard's form.
    ConversionFailed,
    // Anything else; the description says what.
    Other,
  };
  Kind kind;
  std::string description{};
};

// The description of a write the clipboard did not take.
inline constexpr std::string_view kRefusedWriteDescription = "Could not place the specified text to the clipboard";

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Expected<std::string, ClipboardFailure> read_text() = 0;
  // Everything the clipboard held before is replaced.
  virtual Expected<void, ClipboardFailure> write_text(std::string_view text) = 0;
  // Whether the program that owns the window has asked for the text written last and been
  // given it; nothing where this clipboard cannot tell (its content is copied when written).
  virtual std::optional<bool> taken_by_owner_of(std::uint64_t /*window*/) { return std::nullopt; }
};

}  // namespace velloran::os
