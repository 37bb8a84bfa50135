#pragma once
// What the settings readers say about a JSON value: the wording of a value of the wrong kind,
// and the conversions of numbers with their refusals. Shared by the file and the page readers.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::settings {

// A JSON number keeps the kind its text gave it: a whole number within 64 bits is an integer,
// everything else (fraction, exponent, minus zero, beyond 64 bits) is floating point.
struct JsonNumber {
  enum class Kind { Unsigned, Negative, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0;

  static JsonNumber of_unsigned(std::uint64_t v) { return {Kind::Unsigned, v, 0, 0}; }
  static JsonNumber of_negative(std::int64_t v) { return {Kind::Negative, 0, v, 0}; }
  static JsonNumber of_float(double v) { return {Kind::Float, 0, 0, v}; }
};

// Shortest text of a 64-bit float that reads back as the same value, with ".0" after a whole
// number and exponent form below 1e-5 and from 1e16 on ("30.0", "-0.0", "1e20").
std::string float_text(double value);

// The value found, as "invalid type: {}, expected ..." names it.
std::string number_wording(const JsonNumber& number);
std::string string_wording(std::string_view text);
std::string bool_wording(bool value);
inline constexpr std::string_view kNullWording = "null";
inline constexpr std::string_view kSequenceWording = "sequence";
inline constexpr std::string_view kMapWording = "map";

std::string invalid_type(std::string_view found, std::string_view expected);

float to_f32(const JsonNumber& number);
Expected<std::uint32_t, std::string> to_u32(const JsonNumber& number);
Expected<std::int32_t, std::string> to_i32(const JsonNumber& number);

}  // namespace velloran::settings
