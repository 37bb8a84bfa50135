#include "commands/command_inputs.h"

#include <fmt/format.h>

#include "bus/event_bus.h"
#include "framework/app.h"
#include "framework/invocation.h"
#include "framework/json.h"
#include "settings/app_settings.h"

namespace velloran::commands {

namespace {

using framework::Json;

std::string mismatch(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

// A wire argument's value, or the reader's description of why it does not fit.
Expected<InputValue, std::string> convert(InputKind kind, const Json* value, const InputContext& context) {
  switch (kind) {
    case InputKind::Text:
      if (value->is_string()) return value->get<std::string>();
      return std::unexpected(mismatch(*value, "a string"));
    case InputKind::OptionalText:
      if (value == nullptr || value->is_null()) return std::optional<std::string>{};
      if (value->is_string()) return std::optional<std::string>(value->get<std::string>());
      return std::unexpected(mismatch(*value, "a string"));
    case InputKind::Boolean:
      if (value->is_boolean()) return value->get<bool>();
      return std::unexpected(mismatch(*value, "a boolean"));
    case InputKind::AnyJson:
      return *value;
    case InputKind::TextList: {
      if (!value->is_array()) return std::unexpected(mismatch(*value, "a sequence"));
      std::vector<std::string> texts;
      texts.reserve(value->size());
      for (const auto& element : *value) {
        if (!element.is_string()) return std::unexpected(mismatch(element, "a string"));
        texts.push_back(element.get<std::string>());
      }
      return texts;
    }
    case InputKind::OptionalUnsigned:
      if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
      if (value->is_number_unsigned()) return std::optional<std::uint64_t>(value->get<std::uint64_t>());
      if (value->is_number_integer()) {
        if (value->get<std::int64_t>() >= 0)
          return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
        return std::unexpected(fmt::format("invalid value: {}, expected u64", describe_json_value(*value)));
      }
      return std::unexpected(mismatch(*value, "u64"));
    case InputKind::SettingsRecord: {
      auto record = settings::AppSettings::from_page_json(nlohmann::json::parse(value->dump()), context.portable_mode);
      if (!record) return forward_error(std::move(record));
      return std::move(*record);
    }
    case InputKind::App:
    case InputKind::CoordinatorState:
    case InputKind::EventBusState:
      break;
  }
  return std::unexpected(std::string("not a wire argument"));
}

bool optional_kind(InputKind kind) { return kind == InputKind::OptionalText || kind == InputKind::OptionalUnsigned; }

std::string not_managed(std::string_view field, std::string_view command) {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. Register it as managed state before the first call.",
      field, command);
}

Expected<InputValue, std::string> resolve_one(const DeclaredInput& input, const InputContext& context) {
  switch (input.kind) {
    case InputKind::App:
      return context.app;
    case InputKind::CoordinatorState:
      if (auto state = context.app->state<shell::coordinator::CoordinatorState>()) return state;
      return std::unexpected(not_managed(input.key, context.command));
    case InputKind::EventBusState:
      if (auto bus = context.app->state<bus::EventBus>()) return bus;
      return std::unexpected(not_managed(input.key, context.command));
    default:
      break;
  }
  if (context.call.raw_payload)
    return std::unexpected(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                       context.command, input.key));
  const Json& args = context.call.args;
  auto found = args.is_object() ? args.find(input.key) : args.end();
  const Json* value = found == args.end() ? nullptr : &*found;
  if (value == nullptr && !optional_kind(input.kind))
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                       input.key, context.command, context.command, input.key));
  auto converted = convert(input.kind, value, context);
  if (!converted)
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", input.key, context.command,
                                       converted.error()));
  return converted;
}

}  // namespace

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Inputs::Inputs(std::vector<InputValue> values) : values_(std::move(values)) {}
Inputs::Inputs(Inputs&&) noexcept = default;
Inputs& Inputs::operator=(Inputs&&) noexcept = default;
Inputs::~Inputs() = default;

const framework::AppHandle& Inputs::app(std::size_t index) { return at<framework::AppHandle>(index); }
shell::coordinator::CoordinatorState& Inputs::coordinator(std::size_t index) {
  return *at<std::shared_ptr<shell::coordinator::CoordinatorState>>(index);
}
std::string& Inputs::text(std::size_t index) { return at<std::string>(index); }

Expected<Inputs, std::string> resolve_inputs(std::span<const DeclaredInput> declared, const InputContext& context) {
  std::vector<InputValue> values;
  values.reserve(declared.size());
  for (const auto& input : declared) {
    auto value = resolve_one(input, context);
    if (!value) return forward_error(std::move(value));
    values.push_back(std::move(*value));
  }
  return Inputs(std::move(values));
}

}  // namespace velloran::commands
