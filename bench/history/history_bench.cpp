// Every dictation adds one row and runs the retention pass; the history page lists 50 rows at
// a time. Both run against a real SQLite file already holding 100,000 rows, so an index that
// stops being used shows up here. Times are printed in microseconds per call.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "managers/history/history_manager.h"
#include "support/log.h"
#include "support/sqlite.h"
#include "temp_dir.h"

namespace {

using velloran::managers::history::HistoryManager;
using velloran::managers::history::RetentionMode;

constexpr int kRows = 100'000;
constexpr std::uint32_t kRetentionDays = 30;

// Rows spread over the last 29 days (none old enough for the retention pass to delete), a
// few of them saved, with context on every third.
void fill(const std::filesystem::path& file) {
  auto db = velloran::support::sqlite::Connection::open(file, SQLITE_OPEN_READWRITE).value();
  db.execute_batch(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ")\n"
        "INSERT INTO transcriptions (text, timestamp, audio_file_path, duration_ms, language, saved,\n"
        "                            window_title, process_name, browser_url)\n"
        "SELECT 'dictation number ' || i || ' about the quarterly report and the meeting notes',\n"
        "       datetime('now', '-' || (i * 25) || ' seconds'), 'audio/' || i || '.ogg', 1000 + i % 9000, 'en',\n"
        "       i % 50 = 0, CASE WHEN i % 3 = 0 THEN 'Report - Editor' END,\n"
        "       CASE WHEN i % 3 = 0 THEN 'editor.exe' END, NULL\n"
        "FROM n")
      .value();
}

// One database for every benchmark of the run, removed at exit.
struct History {
  velloran::fixtures::TempDir folder{"history-bench"};
  std::optional<HistoryManager> manager;

  History() {
    const auto file = folder.path() / "history.db";
    auto created = HistoryManager::create(file, velloran::support::SystemClock::instance());
    if (!created) {
      std::fprintf(stderr, "history: %s\n", created.error().message().c_str());
      std::abort();
    }
    manager.emplace(std::move(*created));
    fill(file);
    manager->set_retention_policy({RetentionMode::keep_days(kRetentionDays), true});
  }
};

History& history() {
  static History instance;
  return instance;
}

void BM_InsertWithRetention(benchmark::State& state) {
  auto& manager = *history().manager;
  const std::string text = "a new dictation about the quarterly report";
  for (auto _ : state) {
    auto id = manager.add_transcription_with_context(text, "audio/new.ogg", 4200, "en", "Report - Editor",
                                                     "editor.exe", std::nullopt);
    if (!id) state.SkipWithError(id.error().message().c_str());
    benchmark::DoNotOptimize(id);
  }
  state.SetLabel("target: under 1000 us per call");
}

void BM_GetRecent50(benchmark::State& state) {
  auto& manager = *history().manager;
  for (auto _ : state) {
    auto page = manager.get_recent(50, 0);
    if (!page || page->size() != 50) state.SkipWithError("the listing did not return 50 rows");
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel("target: under 2000 us per call");
}

BENCHMARK(BM_InsertWithRetention)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetRecent50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The info lines a real run writes are formatted; no sink prints them here.
  velloran::log::set_max_level(velloran::log::Level::Info);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("history of %d rows, retention %u days\n", kRows, kRetentionDays);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
