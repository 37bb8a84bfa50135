#include "settings/json_cursor.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "support/utf8.h"

namespace velloran::settings {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a decimal text whose conversion is out of range is too large (else too small):
// the power of ten of its first significant digit, saturated, decides.
bool overflows(std::string_view text) {
  std::size_t i = text.front() == '-' ? 1 : 0;
  long long magnitude = 0;
  bool significant = false;
  long long leading_fraction_zeros = 0;
  long long integer_digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    if (significant || text[i] != '0') significant = true, ++integer_digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      if (significant) continue;
      if (text[i] == '0') ++leading_fraction_zeros;
      else significant = true;
    }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    bool negative = text[++i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    for (; i < text.size(); ++i) exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  magnitude = integer_digits > 0 ? integer_digits - 1 + exponent : exponent - leading_fraction_zeros - 1;
  return magnitude > 0;
}

}  // namespace

TextPosition position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto before = text.substr(0, offset);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  auto last_break = before.rfind('\n');
  std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  return {line, offset - line_start + 1};
}

std::optional<char> JsonCursor::peek_token() {
  while (!at_end()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    ++pos_;
  }
  return std::nullopt;
}

JsonRead<std::string> JsonCursor::string() {
  std::string out;
  if (auto r = scan_string(&out, true); !r) return forward_error(r);
  return out;
}

JsonRead<char32_t> JsonCursor::hex_escape() {
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fault("EOF while parsing a string");
    int digit = hex_value(byte());
    if (digit < 0) return fault("invalid escape");
    value = value * 16 + static_cast<char32_t>(digit);
    ++pos_;
  }
  return value;
}

JsonRead<void> JsonCursor::scan_string(std::string* out, bool pair_surrogates) {
  ++pos_;  // the opening quote
  for (;;) {
    if (at_end()) return fault("EOF while parsing a string");
    unsigned char c = byte();
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c < 0x20) return fault("control character (\\u0000-\\u001F) found while parsing a string");
    if (c >= 0x80) {
      std::size_t start = pos_;
      if (!support::decode_utf8(text_, pos_)) return fault("invalid unicode code point");
      if (out) out->append(text_.substr(start, pos_ - start));
      continue;
    }
    ++pos_;
    if (c != '\\') {
      if (out) out->push_back(static_cast<char>(c));
      continue;
    }
    if (at_end()) return fault("EOF while parsing a string");
    char escape = static_cast<char>(byte());
    ++pos_;
    char plain = 0;
    switch (escape) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: return fault_at("invalid escape", pos_ - 1);
    }
    if (escape != 'u') {
      if (out) out->push_back(plain);
      continue;
    }
    std::size_t escape_start = pos_ - 2;
    auto unit = hex_escape();
    if (!unit) return forward_error(unit);
    char32_t code = *unit;
    // A skipped value only needs well-formed escapes; a value that is kept must be text.
    if (pair_surrogates && code >= 0xDC00 && code <= 0xDFFF)
      return fault_at("lone leading surrogate in hex escape", escape_start);
    if (pair_surrogates && code >= 0xD800 && code <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (at_end()) return fault("EOF while parsing a string");
        if (text_[pos_] != expected) return fault("unexpected end of hex escape");
        ++pos_;
      }
      std::size_t low_start = pos_ - 2;
      auto low = hex_escape();
      if (!low) return forward_error(low);
      if (*low < 0xDC00 || *low > 0xDFFF) return fault_at("lone leading surrogate in hex escape", low_start);
      code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) support::append_utf8(*out, code);
  }
}

JsonRead<JsonNumber> JsonCursor::number() { return scan_number(true); }

JsonRead<JsonNumber> JsonCursor::scan_number(bool convert) {
  std::size_t start = pos_;
  bool negative = byte() == '-';
  if (negative) ++pos_;
  auto digits = [&]() -> JsonRead<void> {
    if (at_end()) return fault("EOF while parsing a value");
    if (!is_digit(byte())) return fault("invalid number");
    while (!at_end() && is_digit(byte())) ++pos_;
    return {};
  };
  if (!at_end() && byte() == '0') {
    ++pos_;
    if (!at_end() && is_digit(byte())) return fault("invalid number");
  } else if (auto r = digits(); !r) {
    return forward_error(r);
  }
  std::size_t integer_end = pos_;
  bool whole = true;
  if (!at_end() && byte() == '.') {
    ++pos_;
    whole = false;
    if (auto r = digits(); !r) return forward_error(r);
  }
  if (!at_end() && (byte() == 'e' || byte() == 'E')) {
    ++pos_;
    whole = false;
    if (!at_end() && (byte() == '+' || byte() == '-')) ++pos_;
    if (auto r = digits(); !r) return forward_error(r);
  }
  if (!convert) return JsonNumber{};

  auto text = text_.substr(start, pos_ - start);
  if (whole) {
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text_.data() + start + negative, text_.data() + integer_end, magnitude);
    (void)end;
    constexpr auto most_negative = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (ec == std::errc() && !negative) return JsonNumber::of_unsigned(magnitude);
    if (ec == std::errc() && magnitude != 0 && magnitude <= most_negative)
      return JsonNumber::of_negative(magnitude == most_negative ? std::numeric_limits<std::int64_t>::min()
                                                                : -static_cast<std::int64_t>(magnitude));
    // Minus zero and whole numbers beyond 64 bits are floating point.
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    if (overflows(text)) return fault_at("number out of range", start);
    value = negative ? -0.0 : 0.0;
  }
  return JsonNumber::of_float(value);
}

JsonRead<void> JsonCursor::literal(std::string_view word) {
  for (char expected : word) {
    if (at_end()) return fault("EOF while parsing a value");
    if (text_[pos_] != expected) return fault("expected ident");
    ++pos_;
  }
  return {};
}

JsonRead<bool> JsonCursor::boolean() {
  bool value = text_[pos_] == 't';
  if (auto r = literal(value ? "true" : "false"); !r) return forward_error(r);
  return value;
}

JsonRead<void> JsonCursor::null() { return literal("null"); }

JsonRead<bool> JsonCursor::next_element(bool& first) {
  auto c = peek_token();
  if (!c) return fault("EOF while parsing a list");
  if (*c == ']') {
    ++pos_;
    return false;
  }
  if (first) {
    first = false;
    return true;
  }
  if (*c != ',') return fault("expected `,` or `]`");
  ++pos_;
  auto next = peek_token();
  if (!next) return fault("EOF while parsing a value");
  if (*next == ']') return fault("trailing comma");
  return true;
}

JsonRead<std::optional<JsonKey>> JsonCursor::next_key(bool& first) { return next_key(first, true); }

JsonRead<std::optional<JsonKey>> JsonCursor::next_key(bool& first, bool pair_surrogates) {
  auto c = peek_token();
  if (!c) return fault("EOF while parsing an object");
  if (*c == '}') {
    ++pos_;
    return std::nullopt;
  }
  if (!first) {
    if (*c != ',') return fault("expected `,` or `}`");
    ++pos_;
    c = peek_token();
    if (!c) return fault("EOF while parsing a value");
    if (*c == '}') return fault("trailing comma");
  }
  first = false;
  if (*c != '"') return fault("key must be a string");
  JsonKey key{{}, pos_};
  if (auto r = scan_string(&key.text, pair_surrogates); !r) return forward_error(r);
  return key;
}

JsonRead<void> JsonCursor::colon() {
  auto c = peek_token();
  if (!c) return fault("EOF while parsing an object");
  if (*c != ':') return fault("expected `:`");
  ++pos_;
  return {};
}

JsonRead<void> JsonCursor::end_of_array() {
  auto c = peek_token();
  if (!c) return fault("EOF while parsing a list");
  if (*c == ']') {
    ++pos_;
    return {};
  }
  if (*c == ',') {
    ++pos_;
    if (peek_token() == ']') return fault("trailing comma");
  }
  return fault("trailing characters");
}

JsonRead<void> JsonCursor::skip_value() {
  struct Open {
    char bracket;
    bool first = true;
  };
  std::vector<Open> open;
  for (;;) {
    auto c = peek_token();
    if (!c) return fault("EOF while parsing a value");
    JsonRead<void> scalar;
    switch (*c) {
      case '[':
      case '{':
        ++pos_;
        open.push_back({*c});
        break;
      case '"': scalar = scan_string(nullptr, false); break;
      case 't': scalar = literal("true"); break;
      case 'f': scalar = literal("false"); break;
      case 'n': scalar = literal("null"); break;
      default:
        if (*c != '-' && !is_digit(static_cast<unsigned char>(*c))) return fault("expected value");
        if (auto r = scan_number(false); !r) return forward_error(r);
    }
    if (!scalar) return scalar;

    // Close what has ended until the next value is due, or the whole value is read.
    bool value_due = false;
    while (!open.empty() && !value_due) {
      auto& frame = open.back();
      if (frame.bracket == '[') {
        auto more = next_element(frame.first);
        if (!more) return forward_error(more);
        value_due = *more;
      } else {
        auto key = next_key(frame.first, false);
        if (!key) return forward_error(key);
        if (*key) {
          if (auto r = colon(); !r) return r;
          value_due = true;
        }
      }
      if (!value_due) open.pop_back();
    }
    if (open.empty()) return {};
  }
}

JsonRead<std::string> JsonCursor::unexpected_wording() {
  auto c = peek_token();
  if (!c) return fault("EOF while parsing a value");
  switch (*c) {
    case 'n':
      if (auto r = null(); !r) return forward_error(r);
      return std::string(kNullWording);
    case 't':
    case 'f': {
      auto value = boolean();
      if (!value) return forward_error(value);
      return bool_wording(*value);
    }
    case '"': {
      auto text = string();
      if (!text) return forward_error(text);
      return string_wording(*text);
    }
    case '[': return std::string(kSequenceWording);
    case '{': return std::string(kMapWording);
    default: break;
  }
  if (*c != '-' && !is_digit(static_cast<unsigned char>(*c))) return fault("expected value");
  auto value = number();
  if (!value) return forward_error(value);
  return number_wording(*value);
}

}  // namespace velloran::settings
