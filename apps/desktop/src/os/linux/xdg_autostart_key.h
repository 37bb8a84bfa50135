#pragma once
// The Run key of this desktop: the user's XDG autostart folder, where value N is the entry
// "N.desktop". The folder is made on the first write; until then reads and deletes find nothing.

#include <filesystem>

#include "os/registry.h"
#include "support/expected.h"

namespace velloran::os::linux_os {

class XdgAutostartKey final : public RegistryKey {
 public:
  XdgAutostartKey(std::filesystem::path folder, RegistryRights rights)
      : folder_(std::move(folder)), rights_(rights) {}

  Expected<RegistryString, RegistryFailure> query_string(std::string_view name) const override;
  Expected<std::uint32_t, RegistryFailure> query_number(std::string_view name) const override;
  Expected<void, RegistryFailure> set_string(std::string_view name, std::u16string_view data) override;
  Expected<void, RegistryFailure> delete_value(std::string_view name) override;

 private:
  static Expected<RegistryString, RegistryFailure> read_entry(const std::filesystem::path& path);
  Expected<std::filesystem::path, RegistryFailure> entry_path(std::string_view name, RegistryRights needed) const;

  std::filesystem::path folder_;
  RegistryRights rights_;
};

}  // namespace velloran::os::linux_os
