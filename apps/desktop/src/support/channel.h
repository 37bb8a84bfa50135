#pragma once
// Unbounded channel with many senders and one receiver, and a one-reply channel. Either side
// learns when the other has gone: a send with no receiver fails, a receive with no sender
// left and nothing queued reports disconnection.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "support/expected.h"

namespace velloran::fixtures {
struct ChannelAccess;
}  // namespace velloran::fixtures

namespace velloran::support {

struct SendError {
  std::string_view message() const { return "sending on a closed channel"; }
};

enum class RecvTimeoutError { Timeout, Disconnected };
struct RecvError {
  std::string_view message() const { return "receiving on a closed channel"; }
};

inline std::string_view message(RecvTimeoutError e) {
  return e == RecvTimeoutError::Timeout ? "timed out waiting on channel" : "channel is empty and sending half is closed";
}

template <typename T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
    bool woken = false;  // a waiter was asked to look again without a value
  };

 public:
  class Sender {
   public:
    Sender(const Sender& o) : state_(o.state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
    Sender(Sender&& o) noexcept = default;
    Sender& operator=(Sender o) noexcept {
      std::swap(state_, o.state_);
      return *this;
    }
    ~Sender() { release(); }

    // Fails when nobody can receive it; the error carries nothing and the value is dropped.
    Expected<void, SendError> send(T value) const {
      {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(SendError{});
        state_->queue.push_back(std::move(value));
      }
      state_->ready.notify_one();
      return {};
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void release() {
      if (!state_) return;
      bool last;
      {
        std::lock_guard lock(state_->mutex);
        last = --state_->senders == 0;
      }
      if (last) state_->ready.notify_all();
      state_.reset();
    }
    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver o) noexcept {
      std::swap(state_, o.state_);
      return *this;
    }
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (!state_) return;
      std::deque<T> dropped;
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }

    Expected<T, RecvError> recv() const {
      std::unique_lock lock(state_->mutex);
      state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
      if (state_->queue.empty()) return std::unexpected(RecvError{});
      return pop(lock);
    }

    // Waits until a value is queued, no sender is left or a waker woke it, taking nothing; false
    // when the limit passed first.
    bool wait_ready(std::chrono::nanoseconds timeout) const {
      std::unique_lock lock(state_->mutex);
      const bool ready = state_->ready.wait_for(
          lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0 || state_->woken; });
      state_->woken = false;
      return ready;
    }

    // Ends a wait_ready without a value, from a thread that cannot reach the receiver itself.
    // It keeps nothing alive: once the channel is gone it does nothing.
    class Waker {
     public:
      void wake() const {
        auto state = state_.lock();
        if (!state) return;
        {
          std::lock_guard lock(state->mutex);
          state->woken = true;
        }
        state->ready.notify_all();
      }

     private:
      friend class Receiver;
      explicit Waker(std::weak_ptr<State> state) : state_(std::move(state)) {}
      std::weak_ptr<State> state_;
    };
    Waker waker() const { return Waker(state_); }

    Expected<T, RecvTimeoutError> recv_timeout(std::chrono::nanoseconds timeout) const {
      std::unique_lock lock(state_->mutex);
      bool ready =
          state_->ready.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
      if (!state_->queue.empty()) return pop(lock);
      return std::unexpected(ready ? RecvTimeoutError::Disconnected : RecvTimeoutError::Timeout);
    }

   private:
    friend class Channel;
    // Takes what is queued without waiting, as only the tests do.
    friend struct fixtures::ChannelAccess;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    T pop(std::unique_lock<std::mutex>&) const {
      T value = std::move(state_->queue.front());
      state_->queue.pop_front();
      return value;
    }
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> create() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

// One reply with a time limit: the sender is used up by its send.
template <typename T>
class OneShot {
 public:
  class Sender {
   public:
    Expected<void, SendError> send(T value) && {
      return inner_.send(std::move(value));
    }

   private:
    friend class OneShot;
    explicit Sender(typename Channel<T>::Sender inner) : inner_(std::move(inner)) {}
    typename Channel<T>::Sender inner_;
  };

  class Receiver {
   public:
    Expected<T, RecvTimeoutError> recv_timeout(std::chrono::nanoseconds timeout) const {
      return inner_.recv_timeout(timeout);
    }

   private:
    friend class OneShot;
    friend struct fixtures::ChannelAccess;
    explicit Receiver(typename Channel<T>::Receiver inner) : inner_(std::move(inner)) {}
    typename Channel<T>::Receiver inner_;
  };

  static std::pair<Sender, Receiver> create() {
    auto [tx, rx] = Channel<T>::create();
    return {Sender(std::move(tx)), Receiver(std::move(rx))};
  }
};

}  // namespace velloran::support
