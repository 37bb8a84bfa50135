#include "os/linux/pulse_connection.h"

#include <pulse/rtclock.h>

#include <string>

namespace velloran::os::linux_os {

namespace {

// Long enough for a busy server, short enough that a stuck one cannot hang the caller.
constexpr pa_usec_t kTimeLimit = 5 * PA_USEC_PER_SEC;

void wake(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

void on_context_state(pa_context*, void* loop) { wake(static_cast<pa_threaded_mainloop*>(loop)); }

void on_operation_state(pa_operation*, void* loop) { wake(static_cast<pa_threaded_mainloop*>(loop)); }

struct Deadline {
  pa_threaded_mainloop* loop;
  bool passed = false;
};

void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto* deadline = static_cast<Deadline*>(self);
  deadline->passed = true;
  wake(deadline->loop);
}

}  // namespace

Expected<std::unique_ptr<PulseConnection>, std::string> PulseConnection::open(
    const std::optional<std::string>& server, std::string_view client_name) {
  std::unique_ptr<PulseConnection> connection(new PulseConnection());
  connection->loop_ = pa_threaded_mainloop_new();
  if (!connection->loop_) return std::unexpected(std::string("cannot create the sound server event loop"));
  connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), std::string(client_name).c_str());
  if (!connection->context_) return std::unexpected(std::string("cannot create a sound server context"));
  pa_context_set_state_callback(connection->context_, on_context_state, connection->loop_);
  // No autospawn: starting a server is the desktop's business, not ours.
  if (pa_context_connect(connection->context_, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return std::unexpected(connection->error_text());
  if (pa_threaded_mainloop_start(connection->loop_) < 0)
    return std::unexpected(std::string("cannot start the sound server event loop"));
  connection->running_ = true;

  auto lock = connection->lock();
  auto* context = connection->context_;
  auto ready = connection->wait_until([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
  if (!ready) return forward_error(ready);
  return connection;
}

PulseConnection::~PulseConnection() {
  if (context_) {
    if (running_) {
      auto held = lock();
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
    }
  }
  if (running_) pa_threaded_mainloop_stop(loop_);
  if (context_) pa_context_unref(context_);
  if (loop_) pa_threaded_mainloop_free(loop_);
}

Expected<void, std::string> PulseConnection::wait_until(const std::function<bool()>& done) const {
  Deadline deadline{loop_};
  pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + kTimeLimit, on_deadline, &deadline);
  Expected<void, std::string> result;
  while (!done()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      result = std::unexpected(error_text());
      break;
    }
    if (deadline.passed || !timer) {
      result = std::unexpected(std::string("the sound server did not answer in time"));
      break;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return result;
}

Expected<void, std::string> PulseConnection::wait(pa_operation* operation) const {
  if (!operation) return std::unexpected(error_text());
  pa_operation_set_state_callback(operation, on_operation_state, loop_);
  auto result = wait_until([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  if (!result) pa_operation_cancel(operation);
  pa_operation_set_state_callback(operation, nullptr, nullptr);
  pa_operation_unref(operation);
  return result;
}

Expected<PulseServerDefaults, std::string> PulseConnection::server_defaults() const {
  PulseServerDefaults defaults;
  auto callback = [](pa_context*, const pa_server_info* info, void* self) {
    if (!info) return;
    auto* out = static_cast<PulseServerDefaults*>(self);
    if (info->default_sink_name) out->sink = info->default_sink_name;
    if (info->default_source_name) out->source = info->default_source_name;
  };
  auto done = wait(pa_context_get_server_info(context_, callback, &defaults));
  if (!done) return forward_error(done);
  return defaults;
}

bool PulseConnection::connected() const {
  auto held = lock();
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

std::string PulseConnection::error_text() const {
  return pa_strerror(pa_context_errno(context_));
}

Expected<std::shared_ptr<PulseConnection>, std::string> KeptPulseConnection::get() {
  std::lock_guard guard(mutex_);
  if (connection_ && !connection_->connected()) connection_.reset();
  if (!connection_) {
    auto connection = PulseConnection::open(server_, client_name_);
    if (!connection) return forward_error(std::move(connection));
    connection_ = std::move(*connection);
  }
  return connection_;
}

}  // namespace velloran::os::linux_os
