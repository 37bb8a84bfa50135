#pragma once
// One read or write of the desktop's clipboard, its failure turned into the text the user
// reads in the "Insert failed" toast and the insertion's log lines.

#include <expected>
#include <string>
#include <string_view>

#include "os/clipboard.h"

namespace velloran::services {

std::string clipboard_failure_text(const os::ClipboardFailure& failure);

// A missing clipboard counts as one this session does not support.
std::expected<std::string, std::string> read_clipboard_text(os::Clipboard* clipboard);
std::expected<void, std::string> write_clipboard_text(os::Clipboard* clipboard, std::string_view text);

}  // namespace velloran::services
