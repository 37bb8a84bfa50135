#pragma once
// The only reader and writer of history.db. Copies share one connection behind one lock and
// the event bus; each copy keeps its own retention policy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/event_bus.h"
#include "bus/service.h"
#include "errors.h"
#include "managers/history/transcription_record.h"
#include "support/clock.h"
#include "support/guarded.h"
#include "support/sqlite.h"
#include "support/whole_file.h"

namespace velloran::fixtures {
struct HistoryManagerAccess;
}  // namespace velloran::fixtures

namespace velloran::managers::history {

struct RetentionMode {
  enum class Kind { KeepAll, KeepDays };
  Kind kind = Kind::KeepAll;
  std::uint32_t days = 0;

  static RetentionMode keep_days(std::uint32_t days) { return {Kind::KeepDays, days}; }
  friend bool operator==(const RetentionMode&, const RetentionMode&) = default;
};

struct RetentionPolicy {
  RetentionMode mode;
  bool preserve_saved = true;

  // "RetentionPolicy { mode: KeepDays(30), preserve_saved: true }"
  std::string debug_string() const;
  friend bool operator==(const RetentionPolicy&, const RetentionPolicy&) = default;
};

// The cutoff text for rows older than `days` whole days before `now`; the earliest
// representable time when the subtraction leaves the calendar, so nothing is deleted.
std::string retention_cutoff(std::chrono::system_clock::time_point now, std::uint32_t days);

class HistoryManager final : public bus::Service {
 public:
  // The coordinator's, once at start: a file SQLite reads as damaged is moved aside first.
  static AppResult<HistoryManager> with_event_bus(const std::filesystem::path& path,
                                                  std::shared_ptr<const bus::EventBus> event_bus,
                                                  support::Clock& clock);
  // A command's, beside the coordinator's open connection: the file is used as it is, since
  // moving it would leave the coordinator writing into the moved file.
  static AppResult<HistoryManager> create(const std::filesystem::path& path, support::Clock& clock);

  AppResult<std::int64_t> add_transcription_with_context(const std::string& text, const std::string& audio_file_path,
                                                         std::uint64_t duration_ms,
                                                         const std::optional<std::string>& language,
                                                         const std::optional<std::string>& window_title,
                                                         const std::optional<std::string>& process_name,
                                                         const std::optional<std::string>& browser_url);
  AppResult<std::vector<TranscriptionRecord>> get_recent(std::size_t limit, std::size_t offset);
  AppResult<std::size_t> clear_all();
  void set_retention_policy(RetentionPolicy policy);
  AppResult<std::size_t> cleanup_old_entries();
  void emit_history_updated() const;
  // Where a database that failed its check at open was moved; the user must hear of it.
  const std::optional<std::filesystem::path>& moved_aside() const { return moved_aside_; }
  // SQLite's finding when it reads the file as damaged; nothing is moved.
  std::optional<std::string> damage_found() const;

  // Service
  std::string_view name() const override { return "HistoryManager"; }
  AppResult<void> initialize(const settings::AppSettings& settings) override;
  AppResult<void> start() override;
  AppResult<void> stop() override;
  AppResult<void> update_config(const settings::AppSettings& settings) override;
  bool is_running() const override { return true; }

 private:
  // Reads the retention policy that initialize() and update_config() set.
  friend struct fixtures::HistoryManagerAccess;
  using GuardedConnection = support::Guarded<support::sqlite::Connection, support::LockRank::Service>;
  using SharedConnection = std::shared_ptr<GuardedConnection>;
  HistoryManager(SharedConnection connection, std::shared_ptr<const bus::EventBus> bus, support::Clock& clock)
      : connection_(std::move(connection)), event_bus_(std::move(bus)), clock_(&clock) {}
  AppResult<GuardedConnection::Guard> lock() const;
  static AppResult<HistoryManager> open(const std::filesystem::path& path, std::shared_ptr<const bus::EventBus> event_bus,
                                        support::Clock& clock, bool move_damaged_aside);
  AppResult<void> reopen_if_removed(support::sqlite::Connection& db) const;

  RetentionPolicy policy_{};
  SharedConnection connection_;
  std::shared_ptr<const bus::EventBus> event_bus_;
  support::Clock* clock_;
  std::optional<std::filesystem::path> moved_aside_;
  std::filesystem::path path_;
  // The file the shared connection has open; changed only under the connection's lock.
  std::shared_ptr<support::FileIdentity> file_id_ = std::make_shared<support::FileIdentity>();
};

}  // namespace velloran::managers::history
