#pragma once
// A scripted registry: keys, values of every kind, a failure per operation, and the handles
// left open.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>

#include "os/registry.h"
#include "support/expected.h"

namespace velloran::os::sim {

enum class RegistryOperation { Open, Query, Set, Delete };

using SimRegistryData = std::variant<RegistryString, std::uint32_t>;

// Its keys must not outlive it.
class SimRegistry final : public Registry {
 public:
  Expected<RegistryValue, RegistryError> read(RegistryHive hive, std::string_view key,
                                                   std::string_view name) const override;
  Expected<std::unique_ptr<RegistryKey>, RegistryFailure> open_key(RegistryHive hive, std::string_view key,
                                                                        RegistryRights rights) override;

  // A text value is stored as a plain string. Setting a value makes its key exist.
  void set(std::string key, std::string name, RegistryValue value);
  void set_data(std::string key, std::string name, SimRegistryData data);
  void set_error(std::string key, std::string name, RegistryError error);
  void remove(const std::string& key, const std::string& name);
  void create_key(std::string key);
  // The operation on that value (for Open: on the key, name empty) fails until cleared.
  void fail(RegistryOperation operation, std::string key, std::string name, RegistryFailure failure);
  void clear_failures();

  // Nothing when the value does not exist.
  std::optional<SimRegistryData> data(const std::string& key, const std::string& name) const;
  int open_handles() const { return open_handles_.load(); }

  // The texts the system gives for these failures.
  static constexpr std::string_view kNotFoundText = "The system cannot find the file specified. (os error 2)";
  static constexpr std::string_view kAccessDeniedText = "Access is denied. (os error 5)";
  static constexpr std::string_view kWrongTypeText = "Data of this type is not supported. (os error 1630)";

 private:
  class Key;
  using Slot = std::pair<std::string, std::string>;
  std::optional<RegistryFailure> failure(RegistryOperation operation, std::string_view key,
                                         std::string_view name) const;

  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> keys_;
  std::map<Slot, Expected<SimRegistryData, RegistryError>, std::less<>> values_;
  std::map<std::tuple<RegistryOperation, std::string, std::string>, RegistryFailure, std::less<>> failures_;
  std::atomic<int> open_handles_{0};
};

}  // namespace velloran::os::sim
