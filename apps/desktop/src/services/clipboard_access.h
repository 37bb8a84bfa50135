#pragma once
// One read or write of the desktop's clipboard, its failure turned into the text the user
// reads in the "Insert failed" toast and the insertion's log lines.

#include <string>
#include <string_view>

#include "os/clipboard.h"
#include "support/expected.h"

namespace velloran::services {

std::string clipboard_failure_text(const os::ClipboardFailure& failure);

// A missing clipboard counts as one this session does not support.
Expected<std::string, std::string> read_clipboard_text(os::Clipboard* clipboard);
Expected<void, std::string> write_clipboard_text(os::Clipboard* clipboard, std::string_view text);

}  // namespace velloran::services
