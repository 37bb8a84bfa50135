#include <bitset>

#include "settings/settings_fields.h"
#include "support/expected.h"

namespace velloran::settings {

namespace {

constexpr std::string_view kCustomCoordinates = "struct variant OverlayPosition::Custom";

// Values straight from the text, converted as they are read.
class TextSource final : public ValueSource {
 public:
  explicit TextSource(JsonCursor& cursor) : cursor_(cursor) {}

  JsonRead<std::string> text(std::string_view expected) override {
    auto c = start_value();
    if (c == '"') return cursor_.string();
    return wrong_kind(expected);
  }

  JsonRead<std::optional<std::string>> optional_text() override {
    if (start_value() == 'n') {
      if (auto r = cursor_.null(); !r) return forward_error(r);
      return std::nullopt;
    }
    auto value = text("a string");
    if (!value) return forward_error(value);
    return std::move(*value);
  }

  JsonRead<bool> flag() override {
    auto c = start_value();
    if (c == 't' || c == 'f') return cursor_.boolean();
    return wrong_kind("a boolean");
  }

  JsonRead<JsonNumber> number(std::string_view expected) override {
    auto c = start_value();
    if (c && (*c == '-' || (*c >= '0' && *c <= '9'))) return cursor_.number();
    return wrong_kind(expected);
  }

  JsonRead<std::vector<std::string>> text_list() override {
    if (start_value() != '[') return wrong_kind("a sequence");
    cursor_.advance();
    std::vector<std::string> words;
    for (bool first = true;;) {
      auto more = cursor_.next_element(first);
      if (!more) return forward_error(more);
      if (!*more) return words;
      auto word = text("a string");
      if (!word) return forward_error(word);
      words.push_back(std::move(*word));
    }
  }

  JsonRead<std::variant<bool, std::string>> flag_or_text(std::string_view expected) override {
    auto c = start_value();
    if (c == 't' || c == 'f') {
      auto value = cursor_.boolean();
      if (!value) return forward_error(value);
      return *value;
    }
    if (c == '"') {
      auto value = cursor_.string();
      if (!value) return forward_error(value);
      return std::move(*value);
    }
    return wrong_kind(expected);
  }

  JsonRead<VariantRead> variant(std::span<const std::string_view> words,
                                std::optional<std::size_t> struct_variant) override {
    auto c = start_value();
    if (!c) return cursor_.fault("EOF while parsing a value");
    if (*c == '"') {
      auto word = cursor_.string();
      if (!word) return forward_error(word);
      auto index = strict_variant_index(*word, words);
      if (!index) return fault_at_value(index.error());
      if (*index == struct_variant) return fault_at_value("invalid type: unit variant, expected struct variant");
      return VariantRead{*index};
    }
    if (*c != '{') return cursor_.fault("expected value");
    cursor_.advance();
    auto key_start = cursor_.peek_token();
    if (!key_start) return cursor_.fault("EOF while parsing a value");
    if (*key_start != '"') return cursor_.fault(*key_start == '}' ? "expected value" : "key must be a string");
    auto key_offset = cursor_.offset();
    auto word = cursor_.string();
    if (!word) return forward_error(word);
    auto index = strict_variant_index(*word, words);
    if (!index) return JsonCursor::fault_at(index.error(), key_offset);
    if (auto r = cursor_.colon(); !r) return forward_error(r);
    VariantRead read{*index};
    if (*index == struct_variant) {
      if (auto r = coordinates(read); !r) return forward_error(r);
    } else if (auto r = unit(); !r) {
      return forward_error(r);
    }
    auto end = cursor_.peek_token();
    if (!end) return cursor_.fault("EOF while parsing an object");
    if (*end != '}') return cursor_.fault("expected value");
    cursor_.advance();
    return read;
  }

  std::unexpected<JsonFault> fault_at_value(std::string message) const override {
    return JsonCursor::fault_at(std::move(message), value_start_);
  }

 private:
  std::optional<char> start_value() {
    auto c = cursor_.peek_token();
    value_start_ = cursor_.offset();
    return c;
  }

  // A value of a kind the key does not take; a malformed one reports its own fault.
  std::unexpected<JsonFault> wrong_kind(std::string_view expected) {
    auto start = cursor_.offset();
    auto found = cursor_.unexpected_wording();
    if (!found) return forward_error(found);
    return JsonCursor::fault_at(invalid_type(*found, expected), start);
  }

  JsonRead<void> unit() {
    if (start_value() == 'n') return cursor_.null();
    return wrong_kind("unit");
  }

  JsonRead<std::int32_t> coordinate() {
    auto value = number("i32");
    if (!value) return forward_error(value);
    auto coordinate = to_i32(*value);
    if (!coordinate) return fault_at_value(coordinate.error());
    return *coordinate;
  }

  JsonRead<void> coordinates(VariantRead& read) {
    auto c = start_value();
    if (c == '[') return coordinate_array(read);
    if (c != '{') return wrong_kind(kCustomCoordinates);
    cursor_.advance();
    std::optional<std::int32_t> x, y;
    for (bool first = true;;) {
      auto key = cursor_.next_key(first);
      if (!key) return forward_error(key);
      if (!*key) break;
      auto* slot = (*key)->text == "x" ? &x : (*key)->text == "y" ? &y : nullptr;
      if (slot && *slot) return JsonCursor::fault_at(fmt::format("duplicate field `{}`", (*key)->text), (*key)->offset);
      if (auto r = cursor_.colon(); !r) return r;
      if (!slot) {
        if (auto r = cursor_.skip_value(); !r) return r;
        continue;
      }
      auto value = coordinate();
      if (!value) return forward_error(value);
      *slot = *value;
    }
    auto closing = cursor_.offset() - 1;
    if (!x) return JsonCursor::fault_at("missing field `x`", closing);
    if (!y) return JsonCursor::fault_at("missing field `y`", closing);
    read.x = *x;
    read.y = *y;
    return {};
  }

  JsonRead<void> coordinate_array(VariantRead& read) {
    cursor_.advance();
    bool first = true;
    for (std::int32_t* slot : {&read.x, &read.y}) {
      auto more = cursor_.next_element(first);
      if (!more) return forward_error(more);
      if (!*more)
        return JsonCursor::fault_at(
            fmt::format("invalid length {}, expected {} with 2 elements", slot == &read.x ? 0 : 1, kCustomCoordinates),
            cursor_.offset() - 1);
      auto value = coordinate();
      if (!value) return forward_error(value);
      *slot = *value;
    }
    return cursor_.end_of_array();
  }

  JsonCursor& cursor_;
  std::size_t value_start_ = 0;
};

JsonRead<void> read_object(JsonCursor& cursor, TextSource& source, AppSettings& settings) {
  cursor.advance();
  std::bitset<kFieldCount> seen;
  for (bool first = true;;) {
    auto key = cursor.next_key(first);
    if (!key) return forward_error(key);
    if (!*key) return {};
    auto field = field_for_key((*key)->text);
    if (field && seen.test(*field))
      return JsonCursor::fault_at(fmt::format("duplicate field `{}`", kFields[*field].name), (*key)->offset);
    if (auto r = cursor.colon(); !r) return r;
    if (!field) {
      if (auto r = cursor.skip_value(); !r) return r;
      continue;
    }
    if (auto r = read_field(*field, source, settings); !r) return r;
    seen.set(*field);
  }
}

// Elements stand for the keys in their order; fewer leave the rest missing.
JsonRead<void> read_array(JsonCursor& cursor, TextSource& source, AppSettings& settings) {
  cursor.advance();
  bool first = true;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    auto more = cursor.next_element(first);
    if (!more) return forward_error(more);
    if (!*more) return {};
    if (auto r = read_field(i, source, settings); !r) return r;
  }
  return cursor.end_of_array();
}

JsonRead<AppSettings> read_settings(std::string_view text, bool portable) {
  JsonCursor cursor(text);
  TextSource source(cursor);
  auto settings = missing_key_record(portable);
  auto c = cursor.peek_token();
  if (!c) return cursor.fault("EOF while parsing a value");
  JsonRead<void> read;
  if (*c == '{') {
    read = read_object(cursor, source, settings);
  } else if (*c == '[') {
    read = read_array(cursor, source, settings);
  } else {
    auto start = cursor.offset();
    auto found = cursor.unexpected_wording();
    if (!found) return forward_error(found);
    return JsonCursor::fault_at(invalid_type(*found, "struct AppSettings"), start);
  }
  if (!read) return forward_error(read);
  if (cursor.peek_token()) return cursor.fault("trailing characters");
  return settings;
}

}  // namespace

std::string SettingsReadError::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

Expected<AppSettings, SettingsReadError> AppSettings::from_json(std::string_view text, bool portable) {
  auto settings = read_settings(text, portable);
  if (settings) return std::move(*settings);
  auto place = position_of(text, settings.error().offset);
  return std::unexpected(SettingsReadError{std::move(settings.error().message), place.line, place.column});
}

}  // namespace velloran::settings
