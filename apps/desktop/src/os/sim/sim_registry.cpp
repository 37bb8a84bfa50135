#include "os/sim/sim_registry.h"

#include "support/utf16.h"

namespace velloran::os::sim {

namespace {

RegistryFailure failure_of(RegistryError kind) {
  switch (kind) {
    case RegistryError::NotFound: return {kind, std::string(SimRegistry::kNotFoundText)};
    case RegistryError::AccessDenied: return {kind, std::string(SimRegistry::kAccessDeniedText)};
    case RegistryError::WrongType: return {kind, std::string(SimRegistry::kWrongTypeText)};
    case RegistryError::Other: break;
  }
  return {kind, "The parameter is incorrect. (os error 87)"};
}

}  // namespace

class SimRegistry::Key final : public RegistryKey {
 public:
  Key(SimRegistry& registry, std::string path, RegistryRights rights)
      : registry_(registry), path_(std::move(path)), rights_(rights) {
    ++registry_.open_handles_;
  }
  ~Key() override { --registry_.open_handles_; }

  Expected<RegistryString, RegistryFailure> query_string(std::string_view name) const override {
    auto data = query(name);
    if (!data) return forward_error(data);
    if (auto* text = std::get_if<RegistryString>(&*data)) return *text;
    return std::unexpected(failure_of(RegistryError::WrongType));
  }

  Expected<std::uint32_t, RegistryFailure> query_number(std::string_view name) const override {
    auto data = query(name);
    if (!data) return forward_error(data);
    if (auto* number = std::get_if<std::uint32_t>(&*data)) return *number;
    return std::unexpected(failure_of(RegistryError::WrongType));
  }

  Expected<void, RegistryFailure> set_string(std::string_view name, std::u16string_view data) override {
    if (!allows(rights_, RegistryRights::SetValue)) return std::unexpected(failure_of(RegistryError::AccessDenied));
    if (auto failed = registry_.failure(RegistryOperation::Set, path_, name)) return std::unexpected(*failed);
    std::lock_guard lock(registry_.mutex_);
    registry_.values_.insert_or_assign(Slot{path_, std::string(name)},
                                       SimRegistryData(RegistryString{RegistryStringKind::String, std::u16string(data)}));
    return {};
  }

  Expected<void, RegistryFailure> delete_value(std::string_view name) override {
    if (!allows(rights_, RegistryRights::SetValue)) return std::unexpected(failure_of(RegistryError::AccessDenied));
    if (auto failed = registry_.failure(RegistryOperation::Delete, path_, name)) return std::unexpected(*failed);
    std::lock_guard lock(registry_.mutex_);
    if (registry_.values_.erase(Slot{path_, std::string(name)}) == 0)
      return std::unexpected(failure_of(RegistryError::NotFound));
    return {};
  }

 private:
  Expected<SimRegistryData, RegistryFailure> query(std::string_view name) const {
    if (!allows(rights_, RegistryRights::Query)) return std::unexpected(failure_of(RegistryError::AccessDenied));
    if (auto failed = registry_.failure(RegistryOperation::Query, path_, name)) return std::unexpected(*failed);
    std::lock_guard lock(registry_.mutex_);
    auto it = registry_.values_.find(Slot{path_, std::string(name)});
    if (it == registry_.values_.end()) return std::unexpected(failure_of(RegistryError::NotFound));
    if (!it->second) return std::unexpected(failure_of(it->second.error()));
    return *it->second;
  }

  SimRegistry& registry_;
  std::string path_;
  RegistryRights rights_;
};

Expected<RegistryValue, RegistryError> SimRegistry::read(RegistryHive, std::string_view key,
                                                              std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(Slot(key, name));
  if (it == values_.end()) return std::unexpected(RegistryError::NotFound);
  if (!it->second) return std::unexpected(it->second.error());
  if (auto* number = std::get_if<std::uint32_t>(&*it->second)) return RegistryValue(*number);
  return RegistryValue(support::utf16_to_utf8_lossy(std::get<RegistryString>(*it->second).units));
}

Expected<std::unique_ptr<RegistryKey>, RegistryFailure> SimRegistry::open_key(RegistryHive, std::string_view key,
                                                                                   RegistryRights rights) {
  if (auto failed = failure(RegistryOperation::Open, key, "")) return std::unexpected(*failed);
  {
    std::lock_guard lock(mutex_);
    if (!keys_.contains(key)) return std::unexpected(failure_of(RegistryError::NotFound));
  }
  return std::make_unique<Key>(*this, std::string(key), rights);
}

void SimRegistry::set(std::string key, std::string name, RegistryValue value) {
  if (auto* text = std::get_if<std::string>(&value))
    set_data(std::move(key), std::move(name), RegistryString{RegistryStringKind::String, support::utf8_to_utf16_lossy(*text)});
  else
    set_data(std::move(key), std::move(name), std::get<std::uint32_t>(value));
}

void SimRegistry::set_data(std::string key, std::string name, SimRegistryData data) {
  std::lock_guard lock(mutex_);
  keys_.insert(key);
  values_.insert_or_assign({std::move(key), std::move(name)}, std::move(data));
}

void SimRegistry::set_error(std::string key, std::string name, RegistryError error) {
  std::lock_guard lock(mutex_);
  keys_.insert(key);
  values_.insert_or_assign({std::move(key), std::move(name)}, std::unexpected(error));
}

void SimRegistry::remove(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  values_.erase({key, name});
}

void SimRegistry::create_key(std::string key) {
  std::lock_guard lock(mutex_);
  keys_.insert(std::move(key));
}

void SimRegistry::fail(RegistryOperation operation, std::string key, std::string name, RegistryFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign({operation, std::move(key), std::move(name)}, std::move(failure));
}

void SimRegistry::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::optional<SimRegistryData> SimRegistry::data(const std::string& key, const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(Slot{key, name});
  if (it == values_.end() || !it->second) return std::nullopt;
  return *it->second;
}

std::optional<RegistryFailure> SimRegistry::failure(RegistryOperation operation, std::string_view key,
                                                    std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(std::tuple(operation, std::string(key), std::string(name)));
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velloran::os::sim
