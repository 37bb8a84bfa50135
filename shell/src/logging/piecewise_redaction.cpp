#include "logging/piecewise_redaction.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "logging/display_text.h"
#include "logging/redaction.h"

namespace velloran::logging {

namespace {

constexpr std::string_view kBlanks = " \t\n";

// Stands for the text after a piece: not white space, in no rule's text, and no rule that
// keeps the rest of the record drops it.
constexpr std::string_view kMore = "\x7F";

std::vector<std::size_t> trigger_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::string_view trigger : redaction_triggers())
    for (auto at = text.find(trigger); at != std::string_view::npos; at = text.find(trigger, at + 1))
      starts.push_back(at);
  std::sort(starts.begin(), starts.end());
  return starts;
}

// A cut right after a blank in [low, high].
std::optional<std::size_t> blank_cut(std::string_view text, std::size_t low, std::size_t high) {
  if (high == 0 || high < low) return std::nullopt;
  auto at = text.find_last_of(kBlanks, high - 1);
  if (at == std::string_view::npos || at + 1 < low) return std::nullopt;
  return at + 1;
}

// No character is split, nor a line ending of carriage return and line feed; `text` goes on
// after `limit`.
std::size_t character_cut(std::string_view text, std::size_t limit) {
  std::size_t cut = limit;
  for (int back = 0; back < 3 && cut > 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
  if (cut > 1 && text[cut - 1] == '\r' && text[cut] == '\n') --cut;
  return cut;
}

std::size_t longest_trigger() {
  std::size_t longest = 0;
  for (std::string_view trigger : redaction_triggers()) longest = std::max(longest, trigger.size());
  return longest;
}

// Line endings inside a record become single line feeds, as redact_log_text writes them.
std::string record_text(std::string_view bytes) {
  std::string text = lossy_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

std::size_t redaction_cut(std::string_view text, std::size_t limit) {
  const std::string_view window = text.substr(0, limit);
  const std::size_t lowest = limit / 2;
  const std::size_t reach = limit / 4;
  // A trigger that runs over the cut must lie whole in the window to be seen.
  static const std::size_t longest = longest_trigger();
  const std::size_t top = limit > lowest + longest ? limit - longest : lowest;
  const auto starts = trigger_starts(window);
  // From the end, the stretches where no trigger starts within `reach` before the cut.
  std::size_t high = top;
  for (std::size_t i = starts.size() + 1; i-- > 0;) {
    const std::size_t low = i == 0 ? lowest : std::max(lowest, starts[i - 1] + reach + 1);
    if (auto cut = blank_cut(window, low, high)) return *cut;
    if (i == 0) break;
    high = std::min(high, starts[i - 1]);
    if (high < lowest) break;
  }
  if (auto cut = blank_cut(window, lowest, top)) return *cut;
  return character_cut(text, limit);
}

std::string PiecewiseRedactor::piece(std::string_view bytes) {
  if (dropping_) return {};
  std::string out = redact_log_line(record_text(bytes) + std::string(kMore));
  if (out.ends_with(kMore))
    out.resize(out.size() - kMore.size());
  else
    dropping_ = true;
  return out;
}

std::string PiecewiseRedactor::last(std::string_view bytes) {
  const bool ended = bytes.ends_with('\n');
  if (ended) {
    bytes.remove_suffix(1);
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  }
  std::string out = dropping_ ? std::string() : redact_log_line(record_text(bytes));
  if (ended) out += '\n';
  dropping_ = false;
  return out;
}

}  // namespace velloran::logging
