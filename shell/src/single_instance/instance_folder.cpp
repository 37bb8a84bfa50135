#include "single_instance/instance_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "settings/paths.h"
#include "os/linux/user_home.h"
#include "single_instance/own_folders.h"

namespace velloran::shell::single_instance {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> named_data_folder() {
  const char* named = std::getenv(settings::kAppDataDirVariable.data());
  if (!named || !*named) return std::nullopt;
  std::error_code error;
  fs::path folder = fs::absolute(named, error);
  if (error) return std::nullopt;
  return folder;
}

bool folder_of(const fs::path& path, std::optional<uid_t> owner) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (!owner || info.st_uid == *owner);
}

}  // namespace

InstancePlaces instance_places() {
  InstancePlaces places;
  places.uid = ::getuid();
  places.data = named_data_folder();
  if (fs::path runtime = "/run/user/" + std::to_string(places.uid); folder_of(runtime, places.uid))
    places.runtime = runtime;
  if (auto home = os::linux_os::home_from_passwd(places.uid); home && folder_of(*home, std::nullopt)) places.home = home;
  return places;
}

fs::path choose_single_instance_folder(const InstancePlaces& places) {
  if (places.data) return *places.data / kInstanceFolderName;
  if (places.runtime) return *places.runtime / "velloran";
  // No one else can write in this user's home; a name in the temporary folder anyone can take.
  if (places.home) return *places.home / ".local" / "state" / "velloran" / "runtime";
  return places.temp / ("velloran-" + std::to_string(places.uid));
}

Expected<fs::path, std::string> make_single_instance_folder(const InstancePlaces& places) {
  return own_private_folder(choose_single_instance_folder(places), places.uid,
                            places.data || (!places.runtime && places.home));
}

Expected<fs::path, std::string> single_instance_folder() { return make_single_instance_folder(instance_places()); }

}  // namespace velloran::shell::single_instance
