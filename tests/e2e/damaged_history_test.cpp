// A damaged history database met by the real program at start: a damaged file is moved aside
// whole and a new one keeps the next dictation; one that cannot be opened at all leaves the
// dictations to the recovery journal. Either way the user is told.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "core/coordinator/coordinator_persistence.h"
#include "desktop_dictation.h"
#include "desktop_session.h"
#include "eventually.h"
#include "managers/history/history_manager.h"
#include "notification_server.h"
#include "support/clock.h"
#include "whole_file_bytes.h"

namespace velloran::fixtures {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.flush()) << path;
}

// Enough rows for the file to have pages in its middle that hold the tables.
void write_history(const fs::path& database) {
  auto history = managers::history::HistoryManager::create(database, support::SystemClock::instance());
  ASSERT_TRUE(history) << history.error().message();
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(history->add_transcription_with_context("earlier dictation " + std::to_string(i) + std::string(120, 'x'),
                                                        "", 200, "en", {}, {}, {}));
}

enum class Damage { RandomBytesInTheMiddle, Truncated, Directory };

void damage(const fs::path& database, Damage kind) {
  if (kind == Damage::Directory) {
    fs::create_directory(database);
    return;
  }
  ASSERT_NO_FATAL_FAILURE(write_history(database));
  std::string bytes = file_text(database);
  ASSERT_GT(bytes.size(), 16u * 4096);
  if (kind == Damage::RandomBytesInTheMiddle) {
    std::mt19937 random(7);
    for (std::size_t i = 0; i < 4096; ++i) bytes[bytes.size() / 2 + i] = static_cast<char>(random());
  } else {
    bytes.resize(bytes.size() / 2);
  }
  ASSERT_NO_FATAL_FAILURE(write_bytes(database, bytes));
}

std::vector<fs::path> moved_aside(const fs::path& data) {
  std::vector<fs::path> found;
  for (const auto& file : e2e::files_under(data))
    if (file.parent_path() == data && file.filename().string().starts_with("history.db.corrupt-")) found.push_back(file);
  return found;
}

TEST(DamagedHistoryTest, TheProgramMovesItAsideOrJournalsAndTellsTheUser) {
  auto session = DesktopSession::start(onboarded_session(true, true));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path data = desktop.data_dir();
  const fs::path database = data / "history.db";
  const fs::path journal = data / core::coordinator::kRecoveryJournalFileName;
  auto toasts = NotificationServer::start(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(toasts) << toasts.error();

  // A truncated file takes the same way after the move as one with random bytes: its dictation
  // would add nothing but seconds of recognition.
  struct Case {
    const char* name;
    Damage damage;
    bool moved_aside;
    const char* told;
    bool dictate;
  };
  const Case cases[] = {
      {"random bytes in the middle", Damage::RandomBytesInTheMiddle, true, "History was damaged and has been moved to ", true},
      {"truncated", Damage::Truncated, true, "History was damaged and has been moved to ", false},
      {"a directory", Damage::Directory, false, "History is unavailable (", true},
  };
  // One case up to the program's end; a failed assertion ends only its case.
  auto run = [&](const Case& c) {
    for (const auto& name : {"history.db", "history.db-wal", "history.db-shm", core::coordinator::kRecoveryJournalFileName.data()})
      fs::remove_all(data / name);
    for (const auto& aside : moved_aside(data)) fs::remove(aside);
    (*toasts)->clear();
    ASSERT_NO_FATAL_FAILURE(damage(database, c.damage));
    const std::string damaged = c.moved_aside ? file_text(database) : "";

    const std::size_t tray_items = desktop.tray_watcher().items().size();
    ASSERT_TRUE(desktop.start_program());
    ASSERT_TRUE(desktop.wait_until_program_runs());
    // Each start registers a tray item of its own once the hotkey listens.
    ASSERT_TRUE(eventually([&] { return desktop.tray_watcher().items().size() > tray_items; }, slow::kProgramStart))
        << "the tray item never registered";
    EXPECT_TRUE((*toasts)->wait_for_text(c.told, 60s)) << describe_notifications((*toasts)->shown());
    if (c.moved_aside) {
      const auto aside = moved_aside(data);
      ASSERT_EQ(aside.size(), 1u) << "the damaged file was not moved aside";
      EXPECT_TRUE(file_text(aside.front()) == damaged) << "the damaged file was changed";
    } else {
      EXPECT_TRUE(fs::is_directory(database));
    }
    if (c.dictate) {
      auto dictated = e2e::dictate(desktop);
      ASSERT_TRUE(dictated) << dictated.error();
      if (c.moved_aside) {
        EXPECT_TRUE(eventually([&] { return e2e::history_rows(database).size() == 1; }, slow::kRecognition))
            << "the new history did not keep the dictation";
      } else {
        EXPECT_TRUE(eventually([&] { return !file_text(journal).empty(); }, slow::kRecognition))
            << "the recovery journal did not keep the dictation:\n" << e2e::lines_with(data / "logs", "ersistence");
      }
    }
    if (c.moved_aside) {
      EXPECT_EQ(e2e::integrity_check(database), "ok");
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c);
    EXPECT_EQ(desktop.stop_program(), 0);
  }
}

}  // namespace
}  // namespace velloran::fixtures
