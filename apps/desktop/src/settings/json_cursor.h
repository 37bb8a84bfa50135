#pragma once
// A pull reader over JSON text: the caller asks for the next token in the form it expects and
// converts while it reads, so a duplicate key or a wrong value stops the reading at its place.
// Nothing here recurses: skipping a value of any depth keeps its own stack of open brackets.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "settings/value_text.h"
#include "support/expected.h"

namespace velloran::settings {

// A reading fault: the message and the byte offset where the reading stopped.
struct JsonFault {
  std::string message;
  std::size_t offset = 0;
};

template <typename T>
using JsonRead = Expected<T, JsonFault>;

struct TextPosition {
  std::size_t line;    // from 1
  std::size_t column;  // bytes from the start of the line, from 1
};
TextPosition position_of(std::string_view text, std::size_t offset);

struct JsonKey {
  std::string text;
  std::size_t offset;
};

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Skips white space (space, tab, line feed, carriage return); the next byte, none at the end.
  std::optional<char> peek_token();
  std::size_t offset() const { return pos_; }
  void advance() { ++pos_; }

  std::unexpected<JsonFault> fault(std::string message) const { return fault_at(std::move(message), pos_); }
  static std::unexpected<JsonFault> fault_at(std::string message, std::size_t offset) {
    return std::unexpected(JsonFault{std::move(message), offset});
  }

  // Scalars, each at its first byte.
  JsonRead<std::string> string();
  JsonRead<JsonNumber> number();
  JsonRead<bool> boolean();
  JsonRead<void> null();

  // Inside an array, before each element: true when one follows, false once "]" is consumed.
  JsonRead<bool> next_element(bool& first);
  // Inside an object, before each member: its key, or none once "}" is consumed.
  JsonRead<std::optional<JsonKey>> next_key(bool& first);
  JsonRead<void> colon();
  // After the last element a reader wants: the array must close here.
  JsonRead<void> end_of_array();

  // Reads over one well-formed value of any depth.
  JsonRead<void> skip_value();

  // Names the value at the cursor as "invalid type: {}, ..." does; fails when it is malformed
  // or begins no value.
  JsonRead<std::string> unexpected_wording();

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char byte() const { return static_cast<unsigned char>(text_[pos_]); }
  JsonRead<void> scan_string(std::string* out, bool pair_surrogates);
  JsonRead<char32_t> hex_escape();
  JsonRead<JsonNumber> scan_number(bool convert);
  JsonRead<void> literal(std::string_view word);
  JsonRead<std::optional<JsonKey>> next_key(bool& first, bool pair_surrogates);

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace velloran::settings
