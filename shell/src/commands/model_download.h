#pragma once
// Fetching a model file into the models folder: the command checks the page's values and what
// is on disk (a file too short for the model is set aside, not deleted) and starts a task; the
// task streams into "<file>.part", reports progress, makes three attempts (one when a size limit
// stops it) and moves the complete file into place. A catalogue model comes from the catalogue's address, never the page's; any other download is bounded in size. Pages learn
// the outcome from events only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/content_places.h"
#include "commands/download_claims.h"
#include "commands/model_catalogue.h"
#include "framework/app_handle.h"
#include "framework/responder.h"
#include "net/https_client.h"
#include "support/clock.h"

namespace velloran::commands {

struct ModelDownloadSettings {
  // Waits between attempts and the pause after every whole MiB.
  support::Clock* clock = nullptr;
  // Certificates to trust instead of the system store; only tests set it.
  std::optional<std::filesystem::path> ca_file;
  // An attempt that receives nothing for this long fails and is retried.
  std::chrono::milliseconds stall_limit{net::kStallLimit};
  // The floor on an attempt's transfer rate.
  net::LowSpeedLimit low_speed{};
  // Where every catalogue model is fetched from instead of its own address; only tests set it.
  std::optional<std::string> catalogue_url{};
  // The most a download outside the catalogue may write.
  std::uint64_t other_size_limit = kOtherModelSizeLimit;
};

struct ModelDownloadContext {
  ContentPlaces places;
  std::shared_ptr<DownloadClaims> claims;
  ModelDownloadSettings settings;
};

// Beside the target: its file name (or "model.bin") followed by ".part".
std::filesystem::path partial_download_path(const std::filesystem::path& target);

framework::Answer download_model(const framework::AppHandle& app, const std::string& model_id, const std::string& url,
                                 const std::string& filename, const ModelDownloadContext& context);

// Ends with exactly one "model-download-complete" or one "model-download-error".
void download_model_task(const framework::AppHandle& app, const std::string& model_id, const std::string& url,
                         const std::filesystem::path& target, const ModelDownloadSettings& settings);

}  // namespace velloran::commands
