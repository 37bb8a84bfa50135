#pragma once
// The text a page's pending call receives: {"ok": value} or {"error": text}, and that of
// every other value sent to a page.

#include <string>

#include "framework/responder.h"

namespace velloran::framework {

// The text of a value sent to a page. Never throws: bytes that are not UTF-8 (a window title, a
// system error) become U+FFFD, so a stray byte cannot end the process on the thread that sends.
std::string page_json_text(const Json& value);

std::string answer_envelope(const Answer& answer);

}  // namespace velloran::framework
