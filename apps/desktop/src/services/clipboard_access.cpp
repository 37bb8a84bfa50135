#include "services/clipboard_access.h"

#include <fmt/format.h>

namespace velloran::services {

std::string clipboard_failure_text(const os::ClipboardFailure& failure) {
  using Kind = os::ClipboardFailure::Kind;
  switch (failure.kind) {
    case Kind::NoText:
      return "The clipboard contents were not available in the requested format or the clipboard is empty.";
    case Kind::NotSupported:
      return "The selected clipboard is not supported with the current system configuration.";
    case Kind::HeldByAnotherParty:
      return "The native clipboard is not accessible due to being held by another party.";
    case Kind::ConversionFailed:
      return "The image or the text that was about the be transferred to/from the clipboard could not be converted "
             "to the appropriate format.";
    case Kind::Other:
      break;
  }
  return fmt::format("Unknown error while interacting with the clipboard: {}", failure.description);
}

Expected<std::string, std::string> read_clipboard_text(os::Clipboard* clipboard) {
  if (!clipboard) return std::unexpected(clipboard_failure_text({os::ClipboardFailure::Kind::NotSupported}));
  auto text = clipboard->read_text();
  if (!text) return std::unexpected(clipboard_failure_text(text.error()));
  return std::move(*text);
}

Expected<void, std::string> write_clipboard_text(os::Clipboard* clipboard, std::string_view text) {
  if (!clipboard) return std::unexpected(clipboard_failure_text({os::ClipboardFailure::Kind::NotSupported}));
  auto written = clipboard->write_text(text);
  if (!written) return std::unexpected(clipboard_failure_text(written.error()));
  return {};
}

}  // namespace velloran::services
