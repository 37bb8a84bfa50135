#pragma once
// The updater's page commands: "check" answers a handle to the update it found, which
// "download", "install" and "download_and_install" then name by its id. Every command runs as a
// task off the main thread; the download reports its progress to the page's channel.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/updater/updater.h"
#include "framework/updater_backend.h"
#include "support/expected.h"

namespace velloran::framework::updater {

// {"event": "Started", "data": {"contentLength": n or null}}, {"event": "Progress", "data":
// {"chunkLength": n}}, {"event": "Finished"}.
Json download_event_message(const DownloadEvent& event);

class UpdaterPageCommands final : public UpdaterBackend {
 public:
  // The app outlives the commands (its router owns them). A failed updater is every command's answer.
  UpdaterPageCommands(App& app, Expected<Updater, std::string> updater);

  bool handle(std::string_view command, Invocation& call) override;

 private:
  struct Handle {
    Update update;
    // The verified package of "download", waiting for "install".
    std::shared_ptr<PackageFile> package;
  };
  using Result = Expected<Json, std::string>;

  Result check();
  Result download(const Invocation& call, bool then_install);
  Result install(const Invocation& call);
  Expected<Update, std::string> update_of(std::uint32_t id) const;

  App& app_;
  Expected<std::shared_ptr<const Updater>, std::string> updater_;
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, Handle> handles_;
};

}  // namespace velloran::framework::updater
