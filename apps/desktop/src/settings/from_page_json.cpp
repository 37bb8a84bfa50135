#include <nlohmann/json.hpp>

#include <bitset>

#include "settings/settings_fields.h"
#include "support/expected.h"

namespace velloran::settings {

namespace {

using nlohmann::json;

std::string wording(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean: return bool_wording(value.get<bool>());
    case json::value_t::number_unsigned: return number_wording(JsonNumber::of_unsigned(value.get<std::uint64_t>()));
    case json::value_t::number_integer: {
      auto n = value.get<std::int64_t>();
      return number_wording(n < 0 ? JsonNumber::of_negative(n) : JsonNumber::of_unsigned(static_cast<std::uint64_t>(n)));
    }
    case json::value_t::number_float: return number_wording(JsonNumber::of_float(value.get<double>()));
    case json::value_t::string: return string_wording(value.get_ref<const std::string&>());
    case json::value_t::array:
    case json::value_t::binary: return std::string(kSequenceWording);
    case json::value_t::object: return std::string(kMapWording);
    case json::value_t::null:
    case json::value_t::discarded: break;
  }
  return std::string(kNullWording);
}

std::unexpected<JsonFault> fault(std::string message) { return std::unexpected(JsonFault{std::move(message), 0}); }

std::unexpected<JsonFault> wrong_kind(const json& value, std::string_view expected) {
  return fault(invalid_type(wording(value), expected));
}

// Values of a page's already parsed settings object.
class PageSource final : public ValueSource {
 public:
  void set_value(const json& value) { value_ = &value; }

  JsonRead<std::string> text(std::string_view expected) override { return text_of(*value_, expected); }

  JsonRead<std::optional<std::string>> optional_text() override {
    if (value_->is_null()) return std::nullopt;
    auto value = text("a string");
    if (!value) return forward_error(value);
    return std::move(*value);
  }

  JsonRead<bool> flag() override {
    if (!value_->is_boolean()) return wrong_kind(*value_, "a boolean");
    return value_->get<bool>();
  }

  JsonRead<JsonNumber> number(std::string_view expected) override { return number_of(*value_, expected); }

  JsonRead<std::vector<std::string>> text_list() override {
    if (!value_->is_array()) return wrong_kind(*value_, "a sequence");
    std::vector<std::string> words;
    for (const auto& element : *value_) {
      auto word = text_of(element, "a string");
      if (!word) return forward_error(word);
      words.push_back(std::move(*word));
    }
    return words;
  }

  JsonRead<std::variant<bool, std::string>> flag_or_text(std::string_view expected) override {
    if (value_->is_boolean()) return value_->get<bool>();
    if (value_->is_string()) return value_->get<std::string>();
    return wrong_kind(*value_, expected);
  }

  JsonRead<VariantRead> variant(std::span<const std::string_view> words,
                                std::optional<std::size_t> struct_variant) override {
    if (value_->is_string()) {
      auto index = strict_variant_index(value_->get_ref<const std::string&>(), words);
      if (!index) return fault(index.error());
      if (*index == struct_variant) return fault("invalid type: unit variant, expected struct variant");
      return VariantRead{*index};
    }
    if (!value_->is_object()) return wrong_kind(*value_, "string or map");
    if (value_->size() != 1) return fault("invalid value: map, expected map with a single key");
    auto member = value_->begin();
    const std::string& word = member.key();
    const json& inner = member.value();
    auto index = strict_variant_index(word, words);
    if (!index) return fault(index.error());
    VariantRead read{*index};
    if (*index != struct_variant) {
      if (!inner.is_null()) return wrong_kind(inner, "unit");
      return read;
    }
    if (!inner.is_object()) return wrong_kind(inner, "struct variant");
    // Members are visited in key order, so a bad x is reported before a missing y.
    auto x = inner.find("x"), y = inner.find("y");
    for (auto [coordinate_member, slot] : {std::pair{x, &read.x}, std::pair{y, &read.y}}) {
      if (coordinate_member == inner.end()) continue;
      auto value = number_of(*coordinate_member, "i32");
      if (!value) return forward_error(value);
      auto coordinate = to_i32(*value);
      if (!coordinate) return fault(coordinate.error());
      *slot = *coordinate;
    }
    if (x == inner.end()) return fault("missing field `x`");
    if (y == inner.end()) return fault("missing field `y`");
    return read;
  }

  std::unexpected<JsonFault> fault_at_value(std::string message) const override { return fault(std::move(message)); }

 private:
  static JsonRead<std::string> text_of(const json& value, std::string_view expected) {
    if (!value.is_string()) return wrong_kind(value, expected);
    return value.get<std::string>();
  }

  static JsonRead<JsonNumber> number_of(const json& value, std::string_view expected) {
    if (value.is_number_unsigned()) return JsonNumber::of_unsigned(value.get<std::uint64_t>());
    if (value.is_number_integer()) {
      auto n = value.get<std::int64_t>();
      return n < 0 ? JsonNumber::of_negative(n) : JsonNumber::of_unsigned(static_cast<std::uint64_t>(n));
    }
    if (value.is_number_float()) return JsonNumber::of_float(value.get<double>());
    return wrong_kind(value, expected);
  }

  const json* value_ = nullptr;
};

JsonRead<AppSettings> read_page_settings(const json& value, bool portable) {
  auto settings = missing_key_record(portable);
  PageSource source;
  if (value.is_object()) {
    std::bitset<kFieldCount> seen;
    for (const auto& [key, member] : value.items()) {
      auto field = field_for_key(key);
      if (!field) continue;
      if (seen.test(*field))
        return fault(fmt::format("duplicate field `{}`", kFields[*field].name));
      source.set_value(member);
      if (auto r = read_field(*field, source, settings); !r) return forward_error(r);
      seen.set(*field);
    }
    return settings;
  }
  if (!value.is_array()) return wrong_kind(value, "struct AppSettings");
  for (std::size_t i = 0; i < value.size() && i < kFieldCount; ++i) {
    source.set_value(value[i]);
    if (auto r = read_field(i, source, settings); !r) return forward_error(r);
  }
  if (value.size() > kFieldCount)
    return fault(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
  return settings;
}

}  // namespace

Expected<AppSettings, std::string> AppSettings::from_page_json(const nlohmann::json& value, bool portable) {
  auto settings = read_page_settings(value, portable);
  if (!settings) return std::unexpected(std::move(settings.error().message));
  return std::move(*settings);
}

}  // namespace velloran::settings
