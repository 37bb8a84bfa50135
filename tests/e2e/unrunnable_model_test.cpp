// A model the engine aborts on: the abort leaves no process of the program behind, and the next
// start runs by itself and holds that model back instead of aborting again. An abort in the
// middle of a dictation's recognition leaves its audio on disk, and the next start keeps it in
// the failsafe ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "desktop_dictation.h"
#include "desktop_session.h"
#include "eventually.h"
#include "managers/failsafe.h"
#include "settings/paths.h"
#include "whisper_model_fixture.h"

namespace velloran::fixtures {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gone, or a zombie its parent has not reaped yet.
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto state = line.find(") ");
  return state == std::string::npos || line[state + 2] == 'Z';
}

// Processes still running the program's executable (a forked helper keeps it).
// Whether the process's environment holds the entry; other tests run the same program beside
// this one, each with a data folder of its own.
bool has_environment_entry(const fs::path& process, const std::string& entry) {
  std::ifstream environ_file(process / "environ", std::ios::binary);
  for (std::string item; std::getline(environ_file, item, '\0');)
    if (item == entry) return true;
  return false;
}

// The live processes of the program (and its forks) started for this session's data folder.
std::vector<pid_t> running_program_copies(const DesktopSession& desktop) {
  std::vector<pid_t> found;
  std::error_code error;
  const auto program = fs::canonical(DesktopSession::program_path(), error);
  const std::string data_folder = std::string(settings::kAppDataDirVariable) + "=" + desktop.data_dir().string();
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;
    auto exe = fs::read_symlink(entry.path() / "exe", unreadable);
    if (!unreadable && exe == program && !has_ended(std::stoi(name)) && has_environment_entry(entry.path(), data_folder))
      found.push_back(std::stoi(name));
  }
  return found;
}

// Where the program looks for the Small model, with a model the engine aborts on written there.
fs::path place_unrunnable_model(const DesktopSession& desktop) {
  const fs::path models = desktop.data_dir() / settings::kModelsFolderName;
  fs::create_directories(models);
  const fs::path model = models / settings::whisper_model_file_names(settings::WhisperModel::Small).front();
  ModelShape shape = ModelShape::tiny();
  shape.ftype = 0;
  EXPECT_TRUE(write_whisper_model(model, shape));
  return model;
}

// The program started first ends in the engine's abort and leaves no process of its own.
void expect_the_abort_leaves_nothing_behind(DesktopSession& desktop, pid_t first) {
  ASSERT_TRUE(eventually([&] { return has_ended(first); }, 120s))
      << "the engine did not abort:\n" << e2e::lines_with(desktop.data_dir() / "logs", "hisper");
  EXPECT_EQ(desktop.wait_for_program(), -1);
  EXPECT_TRUE(running_program_copies(desktop).empty()) << "a process of the program outlived the abort";
}

// After the abort, a new start runs by itself and says it holds the model back.
void expect_the_next_start_holds_the_model_back(DesktopSession& desktop, const fs::path& model) {
  ASSERT_TRUE(desktop.start_program());
  ASSERT_TRUE(desktop.wait_until_program_runs()) << "the second start did not run by itself";
  EXPECT_TRUE(eventually(
      [&] {
        return !e2e::lines_with(desktop.data_dir() / "logs",
                                "the model ended the program the last time it ran: " + model.string())
                    .empty();
      },
      60s));
  EXPECT_EQ(desktop.stop_program(), 0);
}

TEST(UnrunnableModelTest, TheAbortLeavesNothingBehindAndTheNextStartHoldsTheModelBack) {
  auto session = DesktopSession::start(onboarded_session(true, false));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  const fs::path model = place_unrunnable_model(desktop);

  // The warm-up at start runs the model.
  ASSERT_TRUE(desktop.start_program());
  const pid_t first = desktop.program_pid();
  ASSERT_NO_FATAL_FAILURE(expect_the_abort_leaves_nothing_behind(desktop, first));

  expect_the_next_start_holds_the_model_back(desktop, model);
}

// The model arrives after the start, so the warm-up has nothing to run and the engine first
// meets it in the dictation's recognition.
TEST(UnrunnableModelTest, AnAbortDuringRecognitionLeavesTheDictationInTheFailsafeRing) {
  auto session = DesktopSession::start(onboarded_session(true, false));
  ASSERT_TRUE(session) << session.error();
  DesktopSession& desktop = **session;
  ASSERT_TRUE(desktop.start_program());
  const pid_t first = desktop.program_pid();
  ASSERT_TRUE(desktop.wait_until_program_runs());
  ASSERT_TRUE(desktop.tray_watcher().wait_for_item()) << "the tray item never registered";
  const fs::path model = place_unrunnable_model(desktop);

  auto dictated = e2e::dictate(desktop);
  ASSERT_TRUE(dictated) << dictated.error();

  ASSERT_NO_FATAL_FAILURE(expect_the_abort_leaves_nothing_behind(desktop, first));

  const auto ring = e2e::files_under(desktop.data_dir() / "failsafe");
  ASSERT_EQ(ring.size(), 1u) << "the failsafe ring does not hold the dictation alone";
  auto kept = managers::FailsafeManager::load_recording(ring.front());
  ASSERT_TRUE(kept) << kept.error().message();
  // Most of the second of tone, not silence: the push-to-talk edges may cut a little off.
  EXPECT_GE(kept->duration_ms, 500u);
  EXPECT_LE(kept->duration_ms, 5000u);
  const float peak = std::ranges::max(kept->samples, {}, [](float sample) { return std::abs(sample); });
  EXPECT_GT(std::abs(peak), 0.2f);
  std::ifstream held_file(ring.front(), std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(held_file)), {});

  expect_the_next_start_holds_the_model_back(desktop, model);
  // The next start took the interrupted dictation into a slot of the ring, unchanged.
  const auto kept_ring = e2e::files_under(desktop.data_dir() / "failsafe");
  ASSERT_EQ(kept_ring.size(), 1u);
  EXPECT_EQ(kept_ring.front().filename(), "failsafe_0.wav");
  std::ifstream slot_file(kept_ring.front(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(slot_file)), {}), held);
}

}  // namespace
}  // namespace velloran::fixtures
