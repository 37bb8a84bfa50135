#pragma once
// Looks for a newer version at the update service, downloads its signed package and puts it in
// place of the running executable. Failure texts carry the words the settings page reads to
// tell a passing trouble from a lasting one: "network error: ", "http status ",
// "invalid update description: ".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "framework/updater/minisign.h"
#include "framework/updater/package_file.h"
#include "framework/updater/publication_date.h"
#include "framework/updater/updater_config.h"
#include "os/process_info.h"
#include "support/expected.h"

namespace velloran::framework::updater {

// A newer version than the running one.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<PublicationDate> date;
  std::optional<std::string> body;
  std::string download_url;
  std::string signature;
};

struct DownloadStarted {
  std::optional<std::uint64_t> content_length;
};
struct DownloadProgress {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using DownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;
using DownloadEventSink = std::function<void(const DownloadEvent&)>;

// The program is a few tens of MiB; a body past this is not a package of it.
inline constexpr std::uint64_t kLargestPackage = std::uint64_t(256) << 20;

struct UpdaterEnvironment {
  std::shared_ptr<const os::ProcessInfo> process;
  bool portable = false;
  // Certificates to trust instead of the system store; only tests set it.
  std::optional<std::filesystem::path> ca_file;
  std::uint64_t largest_package = kLargestPackage;
};

// "linux" and the machine this build runs on ("x86_64", "aarch64").
std::string_view update_target();
std::string_view update_arch();

class Updater {
 public:
  static Expected<Updater, std::string> create(const UpdaterConfig& config, UpdaterEnvironment environment);

  // An endpoint with target, architecture and running version filled in.
  static std::string check_url(std::string_view endpoint);
  // None when the service offers nothing newer, and always in portable mode. The endpoints are
  // asked in order until one answers; a failure is the last one's.
  Expected<std::optional<Update>, std::string> check() const;

  // Streams the package into a file beside the executable and checks its signature, and that
  // what was signed is the offered version, newer than this one, for this target.
  Expected<PackageFile, std::string> download(const Update& update, const DownloadEventSink& events) const;
  Expected<void, std::string> install(PackageFile package) const;
  Expected<void, std::string> download_and_install(const Update& update, const DownloadEventSink& events) const;

 private:
  Updater(UpdaterConfig config, MinisignPublicKey key, UpdaterEnvironment environment);
  Expected<std::optional<Update>, std::string> check_endpoint(std::string_view endpoint) const;

  UpdaterConfig config_;
  MinisignPublicKey key_;
  UpdaterEnvironment environment_;
  // Read once: after an installation the running process's own link names the replaced file.
  Expected<std::filesystem::path, std::string> executable_;
};

}  // namespace velloran::framework::updater
