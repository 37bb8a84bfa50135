#include "settings/value_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "support/utf8.h"

namespace velloran::settings {

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";

  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific).ptr;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);

  int length = static_cast<int>(digits.size());
  int before_point = exponent + 1;
  if (before_point >= length && before_point <= 16) {
    out += digits + std::string(static_cast<std::size_t>(before_point - length), '0') + ".0";
  } else if (before_point > 0 && before_point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(before_point)) + "." + digits.substr(static_cast<std::size_t>(before_point));
  } else if (before_point > -5 && before_point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-before_point), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}", exponent);
  }
  return out;
}

std::string number_wording(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return fmt::format("integer `{}`", number.unsigned_value);
    case JsonNumber::Kind::Negative: return fmt::format("integer `{}`", number.negative_value);
    case JsonNumber::Kind::Float: break;
  }
  return fmt::format("floating point `{}`", float_text(number.float_value));
}

std::string string_wording(std::string_view text) { return "string " + support::quoted_literal(text); }

std::string bool_wording(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

float to_f32(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return static_cast<float>(number.unsigned_value);
    case JsonNumber::Kind::Negative: return static_cast<float>(number.negative_value);
    case JsonNumber::Kind::Float: break;
  }
  // IEEE rounding: beyond the single-precision range the value becomes an infinity of its sign.
  return static_cast<float>(number.float_value);
}

namespace {

template <typename T>
Expected<T, std::string> to_integer(const JsonNumber& number, std::string_view expected) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      if (number.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return static_cast<T>(number.unsigned_value);
      break;
    case JsonNumber::Kind::Negative:
      if (number.negative_value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()))
        return static_cast<T>(number.negative_value);
      break;
    case JsonNumber::Kind::Float: return std::unexpected(invalid_type(number_wording(number), expected));
  }
  return std::unexpected(fmt::format("invalid value: {}, expected {}", number_wording(number), expected));
}

}  // namespace

Expected<std::uint32_t, std::string> to_u32(const JsonNumber& number) {
  return to_integer<std::uint32_t>(number, "u32");
}

Expected<std::int32_t, std::string> to_i32(const JsonNumber& number) {
  return to_integer<std::int32_t>(number, "i32");
}

}  // namespace velloran::settings
