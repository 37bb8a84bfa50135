#include "framework/updater/updater.h"

#include <fmt/format.h>

#include <utility>

#include "framework/updater/release_binding.h"
#include "framework/updater/semantic_version.h"
#include "framework/updater/update_description.h"
#include "logging/build_info.h"
#include "net/https_client.h"

namespace velloran::framework::updater {
namespace {

using namespace std::chrono_literals;

// A description is a few lines of JSON; anything far larger is not one.
constexpr size_t largest_description = 1 << 20;

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Transport failures and cut-off bodies are "network error"; the client already words the
// refused statuses "http status N".
std::string failure_text(const net::HttpsError& error) {
  switch (error.kind) {
    case net::HttpsErrorKind::Transport:
    case net::HttpsErrorKind::CutOff:
      return "network error: " + error.message;
    case net::HttpsErrorKind::Status:
    case net::HttpsErrorKind::Handler:
      break;
  }
  return error.message;
}

}  // namespace

std::string_view update_target() { return "linux"; }

std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

Updater::Updater(UpdaterConfig config, MinisignPublicKey key, UpdaterEnvironment environment)
    : config_(std::move(config)),
      key_(key),
      environment_(std::move(environment)),
      executable_(environment_.process->current_exe()) {}

Expected<Updater, std::string> Updater::create(const UpdaterConfig& config, UpdaterEnvironment environment) {
  if (!environment.process) return std::unexpected(std::string("no process information for the updater"));
  auto key = validate_updater_config(config);
  if (!key) return forward_error(key);
  return Updater(config, *key, std::move(environment));
}

std::string Updater::check_url(std::string_view endpoint) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", update_target());
  replace_all(url, "{{arch}}", update_arch());
  replace_all(url, "{{current_version}}", logging::app_version());
  return url;
}

Expected<std::optional<Update>, std::string> Updater::check() const {
  if (environment_.portable) return std::optional<Update>();
  Expected<std::optional<Update>, std::string> answer;
  for (const auto& endpoint : config_.endpoints) {
    answer = check_endpoint(endpoint);
    if (answer) break;
  }
  return answer;
}

Expected<std::optional<Update>, std::string> Updater::check_endpoint(std::string_view endpoint) const {
  const net::HttpsClient client({20s, 60s, environment_.ca_file});
  std::string body;
  net::ResponseHandler handler;
  handler.on_chunk = [&](std::span<const std::byte> chunk) -> Expected<void, std::string> {
    if (body.size() + chunk.size() > largest_description) {
      return std::unexpected("invalid update description: larger than 1 MiB");
    }
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  };
  const auto head = client.get(check_url(endpoint), handler);
  if (!head) return std::unexpected(failure_text(head.error()));
  if (head->status == 204) return std::optional<Update>();
  if (head->status != 200) return std::unexpected("http status " + std::to_string(head->status));

  auto description = parse_update_description(body);
  if (!description) return std::unexpected("invalid update description: " + description.error());
  const std::string running = std::string(logging::app_version());
  if (const auto current = SemanticVersion::parse(running); current && description->version <= *current) {
    return std::optional<Update>();
  }
  return std::optional(Update{running, description->version.text(), description->date, description->notes,
                              description->url, description->signature});
}

Expected<PackageFile, std::string> Updater::download(const Update& update, const DownloadEventSink& events) const {
  if (!executable_) return std::unexpected("cannot locate the running executable: " + executable_.error());
  // Made before the request, so a folder that cannot take the new file fails before any download.
  auto package = PackageFile::create_beside(*executable_);
  if (!package) return forward_error(package);

  const net::HttpsClient client({20s, 1800s, environment_.ca_file});
  net::ResponseHandler handler;
  const std::uint64_t limit = environment_.largest_package;
  const auto too_large = [&] { return fmt::format("the update package is larger than {} bytes", limit); };
  std::uint64_t received = 0;
  handler.on_head = [&](const net::ResponseHead& head) -> Expected<void, std::string> {
    if (head.status == 200 && head.content_length && *head.content_length > limit) return std::unexpected(too_large());
    if (events) events(DownloadStarted{head.content_length});
    return {};
  };
  handler.on_chunk = [&](std::span<const std::byte> chunk) -> Expected<void, std::string> {
    received += chunk.size();
    if (received > limit) return std::unexpected(too_large());
    if (auto written = package->append(chunk); !written) return written;
    if (events) events(DownloadProgress{chunk.size()});
    return {};
  };
  const auto head = client.get(update.download_url, handler);
  if (!head) return std::unexpected(failure_text(head.error()));
  if (head->status != 200) return std::unexpected("http status " + std::to_string(head->status));
  if (events) events(DownloadFinished{});

  const auto trusted_comment = verify_minisign_signature(key_, update.signature, package->path());
  if (!trusted_comment) return std::unexpected("invalid update signature: " + trusted_comment.error());
  if (auto bound = check_release_binding(*trusted_comment, update.version, logging::app_version(), release_target());
      !bound) {
    return std::unexpected("invalid update signature: " + bound.error());
  }
  return std::move(*package);
}

Expected<void, std::string> Updater::install(PackageFile package) const {
  if (auto replaced = package.replace_executable(); !replaced) {
    return std::unexpected("cannot install the update: " + replaced.error());
  }
  return {};
}

Expected<void, std::string> Updater::download_and_install(const Update& update,
                                                               const DownloadEventSink& events) const {
  auto package = download(update, events);
  if (!package) return forward_error(package);
  return install(std::move(*package));
}

}  // namespace velloran::framework::updater
