#pragma once
// What a command declares it needs, and those inputs once obtained from the call: wire
// arguments read by key and converted, framework inputs taken from the application.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "coordinator/coordinator_state.h"
#include "framework/app_handle.h"
#include "framework/json_fwd.h"
#include "support/expected.h"

// Declared only, so that a change to the framework, the bus or the settings record does not
// rebuild every command: the values are built and taken apart in files that include them.
namespace velloran::bus {
class EventBus;
}
namespace velloran::framework {
struct Invocation;
}
namespace velloran::settings {
struct AppSettings;
}

namespace velloran::commands {

enum class InputKind : std::uint8_t {
  // Framework inputs, never on the wire.
  App,
  CoordinatorState,
  EventBusState,
  // Wire arguments.
  Text,
  OptionalText,
  Boolean,
  AnyJson,
  TextList,
  OptionalUnsigned,
  SettingsRecord,
};

struct DeclaredInput {
  InputKind kind;
  // The wire key, or the framework's name for the input ("app", "coordinatorState", ...).
  std::string_view key;
};

using InputValue =
    std::variant<framework::AppHandle, std::shared_ptr<shell::coordinator::CoordinatorState>, std::shared_ptr<bus::EventBus>,
                 std::string, std::optional<std::string>, bool, framework::Json, std::vector<std::string>,
                 std::optional<std::uint64_t>, settings::AppSettings>;

// The obtained inputs in declared order.
// Its members that touch the values are defined where the value types are complete: callers of
// at<T> include what T is.
class Inputs {
 public:
  explicit Inputs(std::vector<InputValue> values);
  Inputs(Inputs&&) noexcept;
  Inputs& operator=(Inputs&&) noexcept;
  ~Inputs();

  template <typename T>
  T& at(std::size_t index) {
    return std::get<T>(values_.at(index));
  }
  const framework::AppHandle& app(std::size_t index);
  shell::coordinator::CoordinatorState& coordinator(std::size_t index);
  std::string& text(std::size_t index);

 private:
  std::vector<InputValue> values_;
};

struct InputContext {
  std::string_view command;
  const framework::Invocation& call;
  const framework::AppHandle& app;
  // Whether the record a page sends is read with the portable defaults.
  bool portable_mode = false;
};

// Every input in order; the first that cannot be obtained gives the framework's text for it.
Expected<Inputs, std::string> resolve_inputs(std::span<const DeclaredInput> declared, const InputContext& context);

// "invalid type: string \"yes\", expected a boolean": the reader's account of a mismatch.
std::string describe_json_value(const framework::Json& value);

}  // namespace velloran::commands
