#include "framework/updater/page_commands.h"

#include <fmt/format.h>

#include <functional>
#include <utility>

#include "framework/plugins/plugin_args.h"

namespace velloran::framework::updater {
namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json download_event_message(const DownloadEvent& event) {
  if (const auto* started = std::get_if<DownloadStarted>(&event)) {
    return Json{{"event", "Started"},
                {"data", {{"contentLength", started->content_length ? Json(*started->content_length) : Json(nullptr)}}}};
  }
  if (const auto* progress = std::get_if<DownloadProgress>(&event)) {
    return Json{{"event", "Progress"}, {"data", {{"chunkLength", progress->chunk_length}}}};
  }
  return Json{{"event", "Finished"}};
}

UpdaterPageCommands::UpdaterPageCommands(App& app, Expected<Updater, std::string> updater) : app_(app) {
  if (updater) {
    updater_ = std::make_shared<const Updater>(std::move(*updater));
  } else {
    updater_ = std::unexpected(std::move(updater).error());
  }
}

bool UpdaterPageCommands::handle(std::string_view command, Invocation& call) {
  std::function<Result(const Invocation&)> run;
  if (command == "check") {
    run = [this](const Invocation&) { return check(); };
  } else if (command == "download") {
    run = [this](const Invocation& c) { return download(c, false); };
  } else if (command == "download_and_install") {
    run = [this](const Invocation& c) { return download(c, true); };
  } else if (command == "install") {
    run = [this](const Invocation& c) { return install(c); };
  } else {
    return false;
  }
  // Network and disk work never runs on the calling (main) thread.
  app_.spawn([run = std::move(run), task_call = std::move(call)] { task_call.responder.answer(run(task_call)); });
  return true;
}

UpdaterPageCommands::Result UpdaterPageCommands::check() {
  if (!updater_) return forward_error(updater_);
  auto found = (*updater_)->check();
  if (!found) return forward_error(std::move(found));
  if (!found->has_value()) return nullptr;
  const Update& update = **found;
  std::uint32_t id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    handles_.emplace(id, Handle{update, nullptr});
  }
  return Json{{"id", id},
              {"currentVersion", update.current_version},
              {"version", update.version},
              {"date", update.date ? Json(update.date->text()) : Json(nullptr)},
              {"body", optional_text(update.body)}};
}

Expected<Update, std::string> UpdaterPageCommands::update_of(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = handles_.find(id);
  if (found == handles_.end()) return std::unexpected(fmt::format("no update with id {}", id));
  return found->second.update;
}

UpdaterPageCommands::Result UpdaterPageCommands::download(const Invocation& call, bool then_install) {
  if (!updater_) return forward_error(updater_);
  auto id = id_arg(call.args, "rid", call.command);
  if (!id) return forward_error(id);
  auto channel = id_arg(call.args, "onEvent", call.command);
  if (!channel) return forward_error(channel);
  auto update = update_of(*id);
  if (!update) return forward_error(update);

  // A page that went away meanwhile does not stop the download.
  const std::shared_ptr<Window> window = call.window;
  const DownloadEventSink progress = [&](const DownloadEvent& event) {
    if (window) (void)window->send_channel(*channel, download_event_message(event));
  };
  auto package = (*updater_)->download(*update, progress);
  if (!package) return forward_error(std::move(package));
  if (then_install) {
    if (auto installed = (*updater_)->install(std::move(*package)); !installed) return forward_error(installed);
    std::lock_guard lock(mutex_);
    handles_.erase(*id);
    return nullptr;
  }
  auto kept = std::make_shared<PackageFile>(std::move(*package));
  std::lock_guard lock(mutex_);
  if (auto found = handles_.find(*id); found != handles_.end()) found->second.package = std::move(kept);
  return nullptr;
}

UpdaterPageCommands::Result UpdaterPageCommands::install(const Invocation& call) {
  if (!updater_) return forward_error(updater_);
  auto id = id_arg(call.args, "rid", call.command);
  if (!id) return forward_error(id);
  std::shared_ptr<PackageFile> package;
  {
    std::lock_guard lock(mutex_);
    auto found = handles_.find(*id);
    if (found == handles_.end()) return std::unexpected(fmt::format("no update with id {}", *id));
    package = std::move(found->second.package);
  }
  if (!package) return std::unexpected(std::string("the update has not been downloaded"));
  if (auto installed = (*updater_)->install(std::move(*package)); !installed) return forward_error(installed);
  std::lock_guard lock(mutex_);
  handles_.erase(*id);
  return nullptr;
}

}  // namespace velloran::framework::updater
