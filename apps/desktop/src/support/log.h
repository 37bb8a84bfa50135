#pragma once
// The logging facade: records carry a level and a target (the module path); the process-wide
// maximum level is checked before anything is formatted, so excluded records cost nothing.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/log_value.h"

namespace velloran::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE"; "OFF" for Off.
std::string_view level_name(Level level);

struct Record {
  Level level;
  std::string target;
  std::string message;
  std::chrono::system_clock::time_point time;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) = 0;
  virtual void flush() {}
};

namespace detail {
extern std::atomic<int> max_level;
}

void set_max_level(Level level);
Level max_level();
inline bool enabled(Level level) {
  return level != Level::Off && static_cast<int>(level) <= detail::max_level.load(std::memory_order_relaxed);
}

void add_sink(std::shared_ptr<Sink> sink);
void remove_sink(const std::shared_ptr<Sink>& sink);
void clear_sinks();
void flush();

// Hands an already formatted record to every sink.
void emit(Level level, std::string_view target, std::string message);

template <typename... Args>
void write(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled(level)) return;
  emit(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Trace, target, format, std::forward<Args>(args)...);
}

// Writes "[LEVEL target] message" lines to standard error.
class StderrSink final : public Sink {
 public:
  void write(const Record& record) override;
  void flush() override;
};

// Keeps every record for a later reader: the program's records made before the log file opens.
class CaptureSink final : public Sink {
 public:
  void write(const Record& record) override;
  std::vector<Record> records() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

}  // namespace velloran::log
