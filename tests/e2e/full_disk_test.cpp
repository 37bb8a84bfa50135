// The data folder fills up during a dictation: what was kept before stays whole, nothing empty
// is left behind, the user hears of the loss, and once there is room again dictations are kept.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "desktop_dictation.h"
#include "desktop_session.h"
#include "eventually.h"
#include "machine_skip.h"
#include "managers/failsafe.h"
#include "managers/history/history_manager.h"
#include "notification_server.h"
#include "support/clock.h"
#include "tmpfs_mount.h"
#include "whole_file_bytes.h"

namespace velloran::fixtures {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A full ring of three short tones, each of its own pitch, as earlier dictations leave it.
void fill_failsafe_ring(const fs::path& folder) {
  auto ring = managers::FailsafeManager::create(folder, 3, support::SystemClock::instance());
  ASSERT_TRUE(ring) << ring.error().message();
  for (int pitch : {300, 500, 700}) {
    std::vector<float> samples(3200);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * pitch * double(i) / 16000));
    ASSERT_TRUE((*ring)->save_recording({samples, 200, 16000}));
  }
}

TEST(FullDiskTest, AFullDataFolderKeepsEarlierRecordingsAndTellsTheUser) {
  if (!TmpfsMount::possible()) return fixtures::skip_on_this_machine("mounting a small data folder needs root");
  DesktopSessionOptions options = onboarded_session(true, true);
  options.data_folder_bytes = 48u << 20;
  auto session = DesktopSession::start(options);
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path data = desktop.data_dir();
  const fs::path database = data / "history.db";

  ASSERT_NO_FATAL_FAILURE(fill_failsafe_ring(data / "failsafe"));
  std::map<fs::path, std::string> ring;
  for (const auto& slot : e2e::files_under(data / "failsafe")) ring[slot] = file_text(slot);
  ASSERT_EQ(ring.size(), 3u);
  {
    auto history = managers::history::HistoryManager::create(database, support::SystemClock::instance());
    ASSERT_TRUE(history) << history.error().message();
    ASSERT_TRUE(history->add_transcription_with_context("kept before", "", 200, "en", {}, {}, {}));
  }

  auto toasts = NotificationServer::start(desktop.environment().at("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(toasts) << toasts.error();
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";

  const fs::path filler = data / "filler";
  ASSERT_TRUE(fill_file_system(filler));
  auto dictated = e2e::dictate(desktop);
  ASSERT_TRUE(dictated) << dictated.error();
  EXPECT_TRUE((*toasts)->wait_for_text("The dictation could not be saved: ", 120s))
      << describe_notifications((*toasts)->shown());

  EXPECT_EQ(e2e::files_under(data / "failsafe").size(), ring.size()) << "the failsafe folder holds other files";
  for (const auto& [slot, bytes] : ring) {
    const std::string now = file_text(slot);
    EXPECT_TRUE(now == bytes) << slot << " changed: " << bytes.size() << " bytes before, " << now.size() << " after";
  }
  const auto recordings = e2e::files_under(data / "audio");
  EXPECT_TRUE(recordings.empty()) << "a recording file was left: " << recordings.front();

  fs::remove(filler);
  EXPECT_EQ(e2e::integrity_check(database), "ok");
  auto rows = e2e::history_rows(database);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().text, "kept before");

  dictated = e2e::dictate(desktop);
  ASSERT_TRUE(dictated) << dictated.error();
  EXPECT_TRUE(eventually([&] { return e2e::history_rows(database).size() == 2; }, slow::kRecognition))
      << "the dictation after the space came back was not kept";
  EXPECT_EQ(desktop.stop_program(), 0);
}

}  // namespace
}  // namespace velloran::fixtures
