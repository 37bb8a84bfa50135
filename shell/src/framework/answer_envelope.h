#pragma once
// The text a page's pending call receives: {"ok": value} or {"error": text}.

#include <string>

#include "framework/responder.h"

namespace velloran::framework {

// Never throws: bytes that are not UTF-8 become U+FFFD, so a stray byte in an answer cannot end
// the process inside the event loop.
std::string answer_envelope(const Answer& answer);

}  // namespace velloran::framework
