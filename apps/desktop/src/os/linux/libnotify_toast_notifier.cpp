#include "os/linux/libnotify_toast_notifier.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <fmt/format.h>

#include "support/channel.h"

namespace velloran::os::linux_os {

namespace {

// Who decides an attempt first: the worker with its answer, or the caller giving up on it.
enum class Attempt { Pending, Answered, Abandoned };

struct Request {
  std::string app_id, title, message;
  std::shared_ptr<std::atomic<Attempt>> state;
  support::OneShot<Expected<void, std::string>>::Sender reply;
};

bool claim(std::atomic<Attempt>& state, Attempt outcome) {
  Attempt pending = Attempt::Pending;
  return state.compare_exchange_strong(pending, outcome);
}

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

Expected<void, std::string> show_now(const Request& request) {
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
    // The text of an attempt that reached the server after its caller had given up on it.
    std::optional<std::pair<std::string, std::string>> shown_late;
    while (auto request = worker->receiver.recv()) {
      auto late = std::exchange(shown_late, std::nullopt);
      // An attempt its caller gave up on before it started is not shown late.
      if (request->state->load() == Attempt::Abandoned) continue;
      // The retry of that attempt: the toast is on the screen already, a second would double it.
      if (late && late->first == request->title && late->second == request->message) {
        if (claim(*request->state, Attempt::Answered)) (void)std::move(request->reply).send({});
        continue;
      }
      auto shown = show_now(*request);
      if (claim(*request->state, Attempt::Answered))
        (void)std::move(request->reply).send(std::move(shown));
      else if (shown)
        shown_late.emplace(request->title, request->message);
    }
    if (notify_is_initted()) notify_uninit();
  });
}

LibnotifyToastNotifier::~LibnotifyToastNotifier() {
  // Closing the only sender ends the worker's loop.
  { auto closing = std::move(worker_->sender); }
  thread_.join();
}

Expected<void, std::string> LibnotifyToastNotifier::show(std::string_view app_id, std::string_view title,
                                                              std::string_view message) {
  auto [reply, answer] = support::OneShot<Expected<void, std::string>>::create();
  auto state = std::make_shared<std::atomic<Attempt>>(Attempt::Pending);
  if (!worker_->sender.send({std::string(app_id), std::string(title), std::string(message), state, std::move(reply)}))
    return std::unexpected(std::string("the notification thread has ended"));
  auto result = answer.recv_timeout(answer_limit_);
  if (!result && !claim(*state, Attempt::Abandoned)) {
    // The answer came as the wait ended and is on its way.
    result = answer.recv_timeout(answer_limit_);
  }
  if (!result)
    return std::unexpected(fmt::format("the notification server did not answer within {} ms", answer_limit_.count()));
  return *result;
}

}  // namespace velloran::os::linux_os
