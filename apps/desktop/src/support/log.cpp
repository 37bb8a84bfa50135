#include "support/log.h"

#include <cstdio>
#include <shared_mutex>

namespace velloran::log {

namespace detail {
std::atomic<int> max_level{static_cast<int>(Level::Off)};
}

namespace {
struct SinkTable {
  std::shared_mutex mutex;
  std::vector<std::shared_ptr<Sink>> sinks;
};
SinkTable& sink_table() {
  static SinkTable table;
  return table;
}
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Off: return "OFF";
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "OFF";
}

void set_max_level(Level level) { detail::max_level.store(static_cast<int>(level), std::memory_order_relaxed); }
Level max_level() { return static_cast<Level>(detail::max_level.load(std::memory_order_relaxed)); }

void add_sink(std::shared_ptr<Sink> sink) {
  auto& t = sink_table();
  std::unique_lock lock(t.mutex);
  t.sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<Sink>& sink) {
  auto& t = sink_table();
  std::unique_lock lock(t.mutex);
  std::erase(t.sinks, sink);
}

void clear_sinks() {
  auto& t = sink_table();
  std::unique_lock lock(t.mutex);
  t.sinks.clear();
}

void flush() {
  auto& t = sink_table();
  std::shared_lock lock(t.mutex);
  for (auto& s : t.sinks) s->flush();
}

void emit(Level level, std::string_view target, std::string message) {
  Record record{level, std::string(target), std::move(message), std::chrono::system_clock::now()};
  auto& t = sink_table();
  std::shared_lock lock(t.mutex);
  for (auto& s : t.sinks) s->write(record);
}

void StderrSink::write(const Record& record) {
  auto line = fmt::format("[{} {}] {}\n", level_name(record.level), record.target, record.message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void StderrSink::flush() { std::fflush(stderr); }

void CaptureSink::write(const Record& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<Record> CaptureSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace velloran::log
