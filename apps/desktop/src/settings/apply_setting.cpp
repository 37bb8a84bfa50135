#include "settings/apply_setting.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "settings/settings_fields.h"
#include "support/log_value.h"
#include "support/unicode_case.h"

namespace velloran::settings {

namespace {

using Json = nlohmann::ordered_json;
using Result = Expected<void, std::string>;

unsigned kind_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return kNullKind;
    case Json::value_t::boolean: return kBooleanKind;
    case Json::value_t::string: return kStringKind;
    case Json::value_t::number_unsigned: return kUnsignedKind | kNumberKind;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() >= 0 ? (kUnsignedKind | kNumberKind) : kNumberKind;
    case Json::value_t::number_float: return kNumberKind;
    case Json::value_t::object: return kObjectKind;
    default: return 0;
  }
}

// A word of an enumerated setting: lower-cased, then compared exactly with its spellings.
template <typename E>
std::optional<E> word_value(const Json& value) {
  return variant_spelled<E>(support::unicode_lower(value.get_ref<const std::string&>()));
}

// The page's value, of any size, is echoed bounded.
std::unexpected<std::string> refused_word(const Json& value, std::string_view refusal) {
  return std::unexpected(fmt::format("{}{}", refusal, support::log_value(value.get_ref<const std::string&>())));
}

// A custom coordinate: an integer without fraction inside the record's 32-bit range.
std::optional<std::int32_t> coordinate(const Json& object, std::string_view name) {
  auto member = object.find(name);
  if (member == object.end() || !member->is_number_integer()) return std::nullopt;
  if (member->is_number_unsigned()) {
    auto number = member->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  auto number = member->get<std::int64_t>();
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(number);
}

// How a value of the kinds its row takes becomes the member, by the member's type.
struct PageRead {
  const FieldRule& field;
  const Json& value;
  HotkeyCheck check_hotkey;

  Result operator()(std::string& text) const {
    const auto& given = value.get_ref<const std::string&>();
    if (field.page_check == PageCheck::Hotkey)
      if (auto checked = check_hotkey(given); !checked) return checked;
    text = given;
    return {};
  }
  Result operator()(std::optional<std::string>& text) const {
    if (value.is_null()) text.reset();
    else text = value.get<std::string>();
    return {};
  }
  Result operator()(bool& flag) const {
    flag = value.get<bool>();
    return {};
  }
  // Numbers are judged in double precision, whatever their JSON form.
  Result operator()(float& number) const {
    const double given = value.get<double>();
    if (!admits(given)) return std::unexpected(std::string(field.range->page));
    number = static_cast<float>(given);
    return {};
  }
  Result operator()(std::uint32_t& number) const {
    const auto given = value.get<std::uint64_t>();
    if (!admits(static_cast<double>(given))) return std::unexpected(std::string(field.range->page));
    number = static_cast<std::uint32_t>(given);
    return {};
  }
  Result operator()(OverlayPosition& position) const {
    if (value.is_string()) {
      // A custom place is an object with its point; its word alone names none.
      auto kind = word_value<OverlayPosition::Kind>(value);
      if (!kind || *kind == OverlayPosition::Kind::Custom) return refused_word(value, field.word_refusal);
      position = OverlayPosition{*kind, 0, 0};
      return {};
    }
    auto x = coordinate(value, "x");
    auto y = coordinate(value, "y");
    if (!x || !y) return std::unexpected(std::string("Invalid custom overlay position format"));
    position = OverlayPosition::custom(*x, *y);
    return {};
  }
  template <typename E>
    requires std::is_enum_v<E>
  Result operator()(E& word) const {
    auto variant = word_value<E>(value);
    if (!variant) return refused_word(value, field.word_refusal);
    word = *variant;
    return {};
  }
  // No list is a key of update_setting (page_kinds_fit_members).
  Result operator()(std::vector<std::string>&) const { return std::unexpected(std::string("Invalid value type")); }

  bool admits(double number) const { return !field.range || field.range->admits(number); }
};

const FieldRule* page_field(std::string_view key) {
  for (const auto& field : kFields)
    if (field.page_kinds != kNotOnPage && field.name == key) return &field;
  return nullptr;
}

}  // namespace

bool is_page_setting_key(std::string_view key) { return page_field(key) != nullptr; }

Expected<void, std::string> apply_setting(std::string_view key, const Json& value, AppSettings& record,
                                          HotkeyCheck check_hotkey) {
  const FieldRule* field = page_field(key);
  if (!field) return std::unexpected(fmt::format("Unknown setting key: {}", support::log_value(key)));
  if ((kind_of(value) & field->page_kinds) == 0) return std::unexpected(fmt::format("Invalid value type for {}", key));
  AppSettings changed = record;
  auto applied = std::visit([&](auto member) { return PageRead{*field, value, check_hotkey}(changed.*member); },
                            field->member);
  if (!applied) return applied;
  if (field->then) field->then(changed);
  record = std::move(changed);
  return {};
}

}  // namespace velloran::settings
