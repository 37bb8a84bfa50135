#pragma once
// One client connection to the PulseAudio server (also served by PipeWire) with its own event
// thread. Every call on the context needs the lock; callbacks run on the event thread with it held.

#include <pulse/pulseaudio.h>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::os::linux_os {

// The server's default playback and capture devices by name; empty when it has none.
struct PulseServerDefaults {
  std::string sink;
  std::string source;
};

class PulseConnection {
 public:
  // server: nothing for the user's own server (as PULSE_SERVER and the client configuration say).
  static Expected<std::unique_ptr<PulseConnection>, std::string> open(const std::optional<std::string>& server,
                                                                           std::string_view client_name);
  // Disconnects and joins the event thread; never call it from that thread.
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };
  Lock lock() const { return Lock(loop_); }

  pa_context* context() const { return context_; }

  // With the lock held: waits until done() holds, giving up when the connection fails or the
  // time limit passes. Whatever done() watches must wake the waiters through signal().
  Expected<void, std::string> wait_until(const std::function<bool()>& done) const;
  // With the lock held: waits for an operation to end and releases it. A null operation is
  // the failure to start it.
  Expected<void, std::string> wait(pa_operation* operation) const;
  // With the lock held.
  Expected<PulseServerDefaults, std::string> server_defaults() const;
  // Still connected to the server; takes the lock itself.
  bool connected() const;
  // The context's last error as the library words it.
  std::string error_text() const;
  void signal() const { pa_threaded_mainloop_signal(loop_, 0); }

 private:
  PulseConnection() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool running_ = false;
};

// One connection kept for its next user while it lasts: opening one costs several milliseconds
// and closing one a few more, which a dictation would pay at its start and its end. A server
// that went away or restarted leaves the kept connection failed; the next use opens a new one.
class KeptPulseConnection {
 public:
  KeptPulseConnection(std::optional<std::string> server, std::string client_name)
      : server_(std::move(server)), client_name_(std::move(client_name)) {}

  Expected<std::shared_ptr<PulseConnection>, std::string> get();

 private:
  std::optional<std::string> server_;
  std::string client_name_;
  std::mutex mutex_;
  std::shared_ptr<PulseConnection> connection_;
};

// Waits for a call that answers with a success flag: pass one of the callbacks and this as its
// user data.
struct PulseSuccess {
  const PulseConnection* connection;
  bool succeeded = false;

  static void context_callback(pa_context*, int success, void* self) {
    static_cast<PulseSuccess*>(self)->succeeded = success != 0;
  }
  static void stream_callback(pa_stream*, int success, void* self) {
    static_cast<PulseSuccess*>(self)->succeeded = success != 0;
  }
  // With the lock held.
  Expected<void, std::string> wait(pa_operation* operation) {
    if (auto done = connection->wait(operation); !done) return done;
    if (!succeeded) return std::unexpected(connection->error_text());
    return {};
  }
};

}  // namespace velloran::os::linux_os
