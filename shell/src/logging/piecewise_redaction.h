#pragma once
// A record too long to hold whole, redacted piece by piece in bounded memory. Each cut falls
// after a blank with no rule's trigger text in the stretch before it, so a match shorter than
// that stretch lies whole in one piece and redacts as in the whole record; once a piece's rules
// have replaced the rest of the record, the pieces after it are dropped as the whole record's
// rules would drop them. Longer matches may be split; then each piece redacts what it holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace velloran::logging {

// Where a record may be cut within its first `limit` bytes (and at least at half of them):
// the text before the cut is a piece. `text` holds more than `limit` bytes.
std::size_t redaction_cut(std::string_view text, std::size_t limit);

class PiecewiseRedactor {
 public:
  // A piece of the record (bytes as read, cut by redaction_cut) that more of it follows.
  std::string piece(std::string_view bytes);
  // The rest of the record, with its line ending if it has one; the redactor is then fresh.
  std::string last(std::string_view bytes);

 private:
  bool dropping_ = false;  // the rules replaced the record's rest
};

}  // namespace velloran::logging
