#include "os/linux/libnotify_toast_notifier.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <atomic>
#include <fmt/format.h>

#include "support/channel.h"

namespace velloran::os::linux_os {

namespace {

struct Request {
  std::string app_id, title, message;
  std::shared_ptr<std::atomic<bool>> abandoned;
  support::OneShot<std::expected<void, std::string>>::Sender reply;
};

bool is_desktop_file_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

bool server_takes_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next) markup = markup || std::string_view(static_cast<const char*>(c->data)) == "body-markup";
  g_list_free_full(caps, g_free);
  return markup;
}

std::expected<void, std::string> show_now(const Request& request) {
  if (!notify_is_initted() && !notify_init("Velloran")) return std::unexpected(std::string("libnotify could not start"));
  std::string body = request.message;
  // A server that reads markup would take "<" and "&" for tags; the title is never markup.
  if (server_takes_markup()) {
    gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
    body = escaped;
    g_free(escaped);
  }
  NotifyNotification* toast = notify_notification_new(request.title.c_str(), body.c_str(), nullptr);
  if (is_desktop_file_id(request.app_id))
    notify_notification_set_hint_string(toast, "desktop-entry", request.app_id.c_str());
  GError* error = nullptr;
  const bool shown = notify_notification_show(toast, &error);
  g_object_unref(toast);
  if (shown) return {};
  std::string text = error ? error->message : "the notification was not shown";
  if (error) g_error_free(error);
  return std::unexpected(std::move(text));
}

}  // namespace

struct LibnotifyToastNotifier::Worker {
  support::Channel<Request>::Sender sender;
  support::Channel<Request>::Receiver receiver;
};

LibnotifyToastNotifier::LibnotifyToastNotifier(std::chrono::milliseconds answer_limit) : answer_limit_(answer_limit) {
  auto [tx, rx] = support::Channel<Request>::create();
  worker_ = std::make_shared<Worker>(Worker{std::move(tx), std::move(rx)});
  thread_ = std::thread([worker = worker_] {
    while (auto request = worker->receiver.recv()) {
      // An attempt its caller gave up on is not shown late.
      if (request->abandoned->load()) continue;
      (void)std::move(request->reply).send(show_now(*request));
    }
    if (notify_is_initted()) notify_uninit();
  });
}

LibnotifyToastNotifier::~LibnotifyToastNotifier() {
  // Closing the only sender ends the worker's loop.
  { auto closing = std::move(worker_->sender); }
  thread_.join();
}

std::expected<void, std::string> LibnotifyToastNotifier::show(std::string_view app_id, std::string_view title,
                                                              std::string_view message) {
  auto [reply, answer] = support::OneShot<std::expected<void, std::string>>::create();
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  if (!worker_->sender.send({std::string(app_id), std::string(title), std::string(message), abandoned, std::move(reply)}))
    return std::unexpected(std::string("the notification thread has ended"));
  auto result = answer.recv_timeout(answer_limit_);
  if (!result) {
    abandoned->store(true);
    return std::unexpected(fmt::format("the notification server did not answer within {} ms", answer_limit_.count()));
  }
  return *result;
}

}  // namespace velloran::os::linux_os
