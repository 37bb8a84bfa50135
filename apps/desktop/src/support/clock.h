#pragma once
// Every timing rule reads time and waits through a Clock, so tests can move time by hand.

#include <chrono>
#include <stop_token>

namespace velloran::support {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
  virtual std::chrono::system_clock::time_point system_now() const = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
  // Sleeps the duration, or less once the stop is requested; false when it was. Clocks whose
  // sleeps take no real time keep this one: it sleeps as sleep_for does, then looks.
  virtual bool sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop);
};

class SystemClock final : public Clock {
 public:
  static SystemClock& instance();
  std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point system_now() const override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds duration) override;
  bool sleep_unless_stopped(std::chrono::nanoseconds duration, const std::stop_token& stop) override;
};

}  // namespace velloran::support
