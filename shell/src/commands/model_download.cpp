#include "commands/model_download.h"

#include <cctype>
#include <fmt/format.h>

#include <memory>
#include <span>
#include <system_error>

#include "commands/command_log.h"
#include "commands/download_progress.h"
#include "commands/downloaded_model.h"
#include "commands/log_targets.h"
#include "commands/model_catalogue.h"
#include "commands/part_file.h"
#include "framework/app.h"
#include "core/whisper/model_path.h"
#include "net/https_client.h"
#include "notifications.h"
#include "settings/enums.h"
#include "settings/paths.h"
#include "support/expected.h"
#include "support/io_error.h"
#include "support/log.h"
#include "support/log_value.h"

namespace velloran::commands {

namespace {

namespace fs = std::filesystem;
using framework::Answer;
using framework::Json;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = kContentCommandsLogTarget;
constexpr std::uint32_t kAttempts = 3;
constexpr auto kFirstRetryDelay = 1200ms;
constexpr std::uint64_t kPauseEvery = 1024 * 1024;
constexpr auto kPause = 10ms;
// What a page may send: an identifier travels back in every event, an address into libcurl, a
// file name onto the disk.
constexpr std::size_t kMaxModelIdBytes = 64;
constexpr std::size_t kMaxUrlBytes = 8192;
constexpr std::size_t kMaxFileNameBytes = 255;

std::string shown(const fs::path& path) { return core::whisper::path_display_text(path); }

std::string io_text(const std::error_code& error) { return IoError::from_error_code(error).message(); }

bool is_drive_prefixed(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == ".." || is_drive_prefixed(name))
    return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// The file a page names must be the model's own: a catalogue model only under its catalogue
// name, another identifier under no model's name, so no size rule is skipped.
Expected<void, std::string> check_filename(const ModelCatalogueEntry* model, const std::string& model_id,
                                                const std::string& filename) {
  if (!is_plain_file_name(filename))
    return std::unexpected(fmt::format("Invalid model filename: {}", support::log_value(filename)));
  const bool belongs = model != nullptr ? filename == model->filename()
                                        : !settings::whisper_model_from_file_name(filename).has_value();
  if (!belongs) return std::unexpected(fmt::format("Model filename {} does not belong to model {}", filename, model_id));
  return {};
}

void remove_leftover(const fs::path& path, std::string_view warning) {
  std::error_code error;
  if (!fs::remove(path, error) && error && error != std::errc::no_such_file_or_directory)
    log::warn(kTarget, fmt::runtime(warning), shown(path), io_text(error));
}

// The user may have put the file there by hand: it is kept, under a name the user is told.
Expected<void, std::string> keep_short_file(const fs::path& target, std::uintmax_t length,
                                            const ModelCatalogueEntry& model, support::Clock& clock) {
  auto aside = set_short_file_aside(target, clock.system_now());
  if (!aside)
    return std::unexpected(fmt::format("Failed to set the incomplete model file '{}' aside: {}", shown(target), aside.error()));
  log::warn(kTarget, "Existing model file '{}' is too small ({} bytes, expected at least {}). Kept as '{}'. Re-downloading.",
            shown(target), length, model.minimum_size, shown(*aside));
  (void)notifications::show_notification(
      "Error", fmt::format("The file {} is too small for a complete {} model. It was kept as {}, and {} is downloaded again.",
                           shown(target), model.id, shown(*aside), model.id));
  return {};
}

class Attempt {
 public:
  Attempt(const framework::AppHandle& app, const std::string& model_id, const fs::path& target,
          const ModelDownloadSettings& settings)
      : app_(app), model_id_(model_id), model_(catalogue_entry(model_id)), target_(target),
        part_(partial_download_path(target)), settings_(settings) {}

  Expected<void, std::string> run(const std::string& url) {
    net::HttpsClient client(
        net::HttpsClientOptions{20s, 1800s, settings_.ca_file, settings_.stall_limit, settings_.low_speed});
    net::ResponseHandler handler{[this](const net::ResponseHead& head) { return begin(head); },
                                 [this](std::span<const std::byte> chunk) { return take(chunk); }};
    auto response = client.get(url, handler);
    if (!response) return std::unexpected(std::move(response.error().message));
    if (!file_) return std::unexpected(std::string("no response body was received"));
    if (auto complete = check_complete(); !complete) return complete;
    if (auto closed = file_->sync_and_close(); !closed) return closed;
    std::error_code error;
    fs::rename(part_, target_, error);
    if (error) return std::unexpected(io_text(error));
    if (progress_.downloaded != 0) report_final();
    return {};
  }

  // A size limit answers the same every time: no further attempt is made after it.
  bool limit_reached() const { return limit_reached_; }

  // Closes the temporary file and removes it.
  void discard() {
    file_.reset();
    remove_leftover(part_, "Failed to remove temporary model file '{}': {}");
  }

 private:
  Expected<void, std::string> begin(const net::ResponseHead& head) {
    announced_ = head.content_length;
    if (announced_ && *announced_ > largest())
      return over_limit(fmt::format("Model download announces {} bytes, more than the {} bytes accepted for {}",
                                    *announced_, largest(), accepted_for()));
    progress_ = DownloadProgress{0, progress_total(model_, announced_.value_or(0)), 0};
    auto file = PartFile::create(part_);
    if (!file) return forward_error(std::move(file));
    file_ = std::move(*file);
    return {};
  }

  Expected<void, std::string> take(std::span<const std::byte> chunk) {
    if (auto checked = check_model_bytes(chunk); !checked) return checked;
    if (auto written = file_->write(chunk); !written) return written;
    progress_ = advance_progress(progress_, chunk.size());
    if (model_id_ == "Small" && progress_.percentage >= 95)
      log::info(kTarget, "{}Small progress snapshot: downloaded={} total={} percentage={} content_length={}", kCommandTag,
                progress_.downloaded, progress_.total, progress_.percentage, announced_.value_or(0));
    emit_progress(progress_);
    if (progress_.downloaded % kPauseEvery == 0) settings_.clock->sleep_for(kPause);
    return {};
  }

  // The most this download may write: a catalogue model's believable size, else the limit for
  // any other file, so that no server can fill the disk.
  std::uint64_t largest() const {
    return model_ != nullptr ? model_->largest_accepted_length() : settings_.other_size_limit;
  }
  std::unexpected<std::string> over_limit(std::string message) {
    limit_reached_ = true;
    return std::unexpected(std::move(message));
  }
  std::string accepted_for() const {
    return model_ != nullptr ? fmt::format("a {} model", model_id_) : fmt::format("model {}", model_id_);
  }

  // Judged while the body arrives, so that nothing larger is ever written. A catalogue model
  // becomes the file recognition loads: it must also be a model file.
  Expected<void, std::string> check_model_bytes(std::span<const std::byte> chunk) {
    if (progress_.downloaded + chunk.size() > largest())
      return over_limit(fmt::format("Model download exceeded the {} bytes accepted for {}", largest(), accepted_for()));
    if (model_ == nullptr) return {};
    for (std::size_t i = 0; i < chunk.size() && head_.size() < kModelFileMagic.size(); ++i)
      head_.push_back(static_cast<char>(chunk[i]));
    if (!kModelFileMagic.starts_with(head_))
      return std::unexpected(fmt::format("Model download is not a {} model file", model_id_));
    return {};
  }

  // A body that ends without error can still be short: a connection dropped where no length
  // was announced looks like the end of the file.
  Expected<void, std::string> check_complete() const {
    const std::uint64_t written = progress_.downloaded;
    if (announced_ && written != *announced_)
      return std::unexpected(fmt::format("Model download ended after {} of {} announced bytes", written, *announced_));
    if (model_ != nullptr && written < model_->minimum_size)
      return std::unexpected(fmt::format("Model download ended after {} bytes, below the {} bytes of a complete {} model",
                                         written, model_->minimum_size, model_id_));
    return {};
  }

  void report_final() {
    const std::uint64_t total = progress_.total == 0 ? progress_.downloaded : progress_.total;
    if (model_id_ == "Small")
      log::info(kTarget, "{}Small final progress: downloaded={} total={} percentage=100 content_length={}", kCommandTag,
                progress_.downloaded, total, announced_.value_or(0));
    emit_progress(DownloadProgress{progress_.downloaded, total, 100});
  }

  void emit_progress(const DownloadProgress& progress) const {
    Json payload = Json::object();
    payload["model_id"] = model_id_;
    payload["downloaded"] = progress.downloaded;
    payload["total"] = progress.total;
    payload["percentage"] = progress.percentage;
    (void)app_->emit("model-download-progress", payload);
  }

  const framework::AppHandle& app_;
  const std::string& model_id_;
  const ModelCatalogueEntry* model_;
  const fs::path& target_;
  fs::path part_;
  const ModelDownloadSettings& settings_;
  std::optional<std::uint64_t> announced_;
  DownloadProgress progress_;
  std::unique_ptr<PartFile> file_;
  // The body's first bytes, up to the magic's length.
  std::string head_;
  bool limit_reached_ = false;
};

}  // namespace

fs::path partial_download_path(const fs::path& target) {
  const fs::path name = target.has_filename() ? target.filename() : fs::path("model.bin");
  return target.parent_path() / (name.string() + ".part");
}

Answer download_model(const framework::AppHandle& app, const std::string& model_id, const std::string& url,
                      const std::string& filename, const ModelDownloadContext& context) {
  log::info(kTarget, "{}download_model called: {}", kCommandTag, support::log_value(model_id));
  if (model_id.size() > kMaxModelIdBytes)
    return std::unexpected(fmt::format("Model id is too long: {} bytes, at most {}", model_id.size(), kMaxModelIdBytes));
  const ModelCatalogueEntry* model = catalogue_entry(model_id);
  if (auto checked = check_filename(model, model_id, filename); !checked) return forward_error(checked);
  // A catalogue model comes from the catalogue's own address, whatever the page sends.
  const std::string address =
      model != nullptr ? context.settings.catalogue_url.value_or(std::string(model->url())) : url;
  if (model == nullptr && url.size() > kMaxUrlBytes)
    return std::unexpected(fmt::format("Model download URL is too long: {} bytes, at most {}", url.size(), kMaxUrlBytes));
  // Like every download failure, a refused address is the download's outcome, not the command's.
  if (!address.starts_with("https://")) {
    const std::string error = fmt::format("Model download URL must use https: {}", address);
    (void)app->emit("model-download-error", Json{{"model_id", model_id}, {"error", error}});
    log::error(kTarget, "Failed to download model {}: {}", model_id, support::log_value(error));
    return Json(nullptr);
  }

  const auto& places = context.places;
  auto folder = settings::models_dir(*places.environment, *places.process, *places.file_trust);
  if (!folder) return std::unexpected(fmt::format("Failed to get models directory: {}", folder.error().message()));
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return std::unexpected(fmt::format("Failed to create models directory: {}", io_text(error)));

  const fs::path target = *folder / filename;
  auto claim = context.claims->claim(target);
  if (!claim) {
    log::info(kTarget, "{}Model {} download already in progress", kCommandTag, model_id);
    return Json(nullptr);
  }
  auto existing = look_at_model_file(model, target);
  if (!existing) return std::unexpected(fmt::format("Failed to read existing model metadata: {}", io_text(existing.error())));
  if (existing->state == ModelFileState::Whole) {
    (void)app->emit("model-download-complete", Json(model_id));
    log::info(kTarget, "Model {} is already present ({} bytes), skipping download", model_id, existing->length);
    return Json(nullptr);
  }
  if (existing->state == ModelFileState::Short) {
    if (auto kept = keep_short_file(target, existing->length, *model, *context.places.clock); !kept)
      return forward_error(std::move(kept));
  }
  remove_leftover(partial_download_path(target), "Failed to remove stale temporary model file '{}': {}");

  // The claim lives as long as the task; the call does not wait for it.
  auto held = std::make_shared<DownloadClaims::Claim>(std::move(*claim));
  app->spawn([app, model_id, address, target, settings = context.settings, held] {
    download_model_task(app, model_id, address, target, settings);
  });
  return Json(nullptr);
}

void download_model_task(const framework::AppHandle& app, const std::string& model_id, const std::string& url,
                         const fs::path& target, const ModelDownloadSettings& settings) {
  for (std::uint32_t attempt_number = 1;; ++attempt_number) {
    Attempt attempt(app, model_id, target, settings);
    auto done = attempt.run(url);
    if (done) {
      (void)app->emit("model-download-complete", Json(model_id));
      log::info(kTarget, "Model {} downloaded successfully", model_id);
      return;
    }
    attempt.discard();
    if (attempt_number == kAttempts || attempt.limit_reached()) {
      (void)app->emit("model-download-error", Json{{"model_id", model_id}, {"error", done.error()}});
      log::error(kTarget, "Failed to download model {}: {}", model_id, support::log_value(done.error()));
      return;
    }
    const auto delay = kFirstRetryDelay * (1u << (attempt_number - 1));
    log::warn(kTarget, "Model {} download attempt {}/{} failed: {}. Retrying in {} ms", model_id, attempt_number,
              kAttempts, support::log_value(done.error()), delay.count());
    settings.clock->sleep_for(delay);
  }
}

}  // namespace velloran::commands
