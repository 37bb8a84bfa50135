#include "platform/windows/audio_mute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "core/system_environment.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "os/sim/sim_endpoint_volume.h"
#include "process_slots.h"
#include "settings/paths.h"
#include "support/log.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace std::chrono_literals;
using os::sim::EndpointCall;
using os::sim::SimEndpointVolume;
using platform::windows::AudioDucker;
using platform::windows::RecoverySnapshot;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "platform::windows::audio_mute";
const float kDucked = 0.6f * 0.1f;

class Ducker : public ::testing::Test {
 protected:
  Ducker() { endpoints->add_endpoint("speakers", 0.6f); }

  std::optional<std::string> journal() const {
    if (!fs::exists(journal_path())) return std::nullopt;
    return fixtures::file_text(journal_path());
  }
  void write_journal(std::string_view text) const {
    fs::create_directories(data_dir);
    std::ofstream(journal_path(), std::ios::binary) << text;
  }
  fs::path journal_path() const { return data_dir / "audio_mute_recovery.json"; }
  float volume(const std::string& id = "speakers") const { return endpoints->volume(id); }
  std::chrono::steady_clock::duration waited() const { return clock.steady_now() - start; }

  std::shared_ptr<SimEndpointVolume> endpoints = std::make_shared<SimEndpointVolume>();
  fixtures::TempDir dir{"ducker"};
  fs::path data_dir = dir.path() / "data";  // not there yet: the journal creates it
  fixtures::ManualClock clock;
  std::chrono::steady_clock::time_point start = clock.steady_now();
  AudioDucker ducker{endpoints, data_dir, clock};
};

const std::string kSpeakersAt06 = R"({"endpoint_id":"speakers","previous_volume":0.6,"previous_mute_state":false})";

}  // namespace

TEST_F(Ducker, LowersToATenthAndPutsTheVolumeBack) {
  fixtures::ScopedLogCapture capture;
  ducker.duck();
  EXPECT_EQ(volume(), kDucked);
  EXPECT_TRUE(ducker.is_ducked());
  EXPECT_EQ(journal(), kSpeakersAt06);
  EXPECT_EQ(capture->messages(log::Level::Debug, kTarget),
            (std::vector<std::string>{"Audio ducking snapshot_saved endpoint='speakers' volume=0.6 mute=false",
                                      fmt::format("Audio ducking applied on endpoint 'speakers': 0.6 -> {}", kDucked)}));

  ducker.restore();
  EXPECT_EQ(volume(), 0.6f);
  EXPECT_FALSE(ducker.is_ducked());
  EXPECT_FALSE(journal());
  EXPECT_TRUE(capture->contains(log::Level::Debug, "System audio volume restored on endpoint 'speakers': 0.6"));

  auto sets = endpoints->calls(EndpointCall::SetVolume);
  ducker.restore();  // nothing in force
  EXPECT_EQ(endpoints->calls(EndpointCall::SetVolume), sets);
}

TEST_F(Ducker, DucksOnlyWhatItCanPutBack) {
  struct Case {
    const char* label;
    std::function<void(SimEndpointVolume&)> setup;
    float ducked_volume;
    std::optional<std::string> journal;
    float restored_volume;
  };
  const Case cases[] = {
      {"silent endpoint", [](auto& e) { e.set_volume("speakers", 0.0f); }, 0.0f,
       R"({"endpoint_id":"speakers","previous_volume":0.0,"previous_mute_state":false})", 0.0f},
      {"muted endpoint is left alone", [](auto& e) { e.set_muted("speakers", true); }, 0.6f, std::nullopt, 0.6f},
      {"unreadable mute counts as not muted", [](auto& e) { e.fail(EndpointCall::GetMute); }, kDucked, kSpeakersAt06,
       0.6f},
      {"unreadable volume is taken as full", [](auto& e) { e.fail(EndpointCall::GetVolume); }, 0.1f,
       R"({"endpoint_id":"speakers","previous_volume":1.0,"previous_mute_state":false})", 1.0f},
      {"volume cannot be lowered", [](auto& e) { e.fail(EndpointCall::SetVolume, 1); }, 0.6f, std::nullopt, 0.6f},
      {"no enumerator", [](auto& e) { e.fail(EndpointCall::CreateEnumerator, 1); }, 0.6f, std::nullopt, 0.6f},
      {"no default endpoint", [](auto& e) { e.fail(EndpointCall::DefaultEndpoint, 1); }, 0.6f, std::nullopt, 0.6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto sim = std::make_shared<SimEndpointVolume>();
    sim->add_endpoint("speakers", 0.6f);
    c.setup(*sim);
    fixtures::TempDir folder("ducker-case");
    AudioDucker ducker(sim, folder.path(), clock);
    ducker.duck();
    EXPECT_EQ(sim->volume("speakers"), c.ducked_volume);
    EXPECT_EQ(ducker.is_ducked(), c.journal.has_value());
    const fs::path journal = folder.path() / "audio_mute_recovery.json";
    EXPECT_EQ(fs::exists(journal) ? std::optional(fixtures::file_text(journal)) : std::nullopt, c.journal);
    sim->clear_failures();
    sim->set_muted("speakers", false);
    ducker.restore();
    EXPECT_EQ(sim->volume("speakers"), c.restored_volume);
  }
}

TEST_F(Ducker, NoJournalNoDucking) {
  struct Case {
    std::optional<fs::path> folder;
    std::string warning_end;
  };
  fs::path blocked = dir.path() / "blocked";
  std::ofstream(blocked) << "a file where the folder should be";
  const Case cases[] = {
      {std::nullopt, ": Missing app data directory for mute recovery"},
      {blocked / "data", "(os error 20)"},
  };
  for (const auto& c : cases) {
    AudioDucker ducker(endpoints, c.folder, clock);
    fixtures::ScopedLogCapture capture;
    ducker.duck();
    EXPECT_EQ(volume(), 0.6f);
    EXPECT_FALSE(ducker.is_ducked());
    auto warnings = capture->messages(log::Level::Warn, kTarget);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Skipping audio ducking because recovery snapshot could not be persisted: "));
    EXPECT_TRUE(warnings[0].ends_with(c.warning_end)) << warnings[0];
  }
}

TEST_F(Ducker, FailedVolumeChangeDeletesTheJournal) {
  endpoints->fail(EndpointCall::SetVolume, 1);
  fixtures::ScopedLogCapture capture;
  ducker.duck();
  EXPECT_FALSE(journal());
  EXPECT_TRUE(capture->contains(
      log::Level::Warn, fmt::format("Audio ducking failed endpoint='speakers' reason=set_volume_failed target_volume={}", kDucked)));
}

TEST_F(Ducker, SecondDuckChangesNothing) {
  ducker.duck();
  ducker.duck();
  EXPECT_EQ(volume(), kDucked);
  EXPECT_EQ(journal(), kSpeakersAt06);
}

TEST_F(Ducker, RestoreUnmutesAnEndpointMutedDuringTheRecording) {
  ducker.duck();
  endpoints->set_muted("speakers", true);
  ducker.restore();
  EXPECT_FALSE(endpoints->muted("speakers"));
  EXPECT_EQ(volume(), 0.6f);
}

TEST_F(Ducker, FailedRestoreKeepsStateAndJournalForTheNextTry) {
  struct Case {
    EndpointCall failing;
    const char* warning;
  };
  const Case cases[] = {
      {EndpointCall::CreateEnumerator, "Audio recovery restore_failed reason=enumerator_unavailable saved_endpoint='speakers'"},
      {EndpointCall::SetMute, "Audio recovery restore_failed reason=unmute_restore_unsuccessful saved_endpoint='speakers'"},
  };
  for (const auto& c : cases) {
    ducker.duck();
    endpoints->fail(c.failing, 1);
    fixtures::ScopedLogCapture capture;
    ducker.restore();
    EXPECT_TRUE(capture->contains(log::Level::Warn, c.warning));
    EXPECT_TRUE(ducker.is_ducked());
    EXPECT_EQ(journal(), kSpeakersAt06);

    ducker.restore();
    EXPECT_FALSE(ducker.is_ducked());
    EXPECT_FALSE(journal());
    EXPECT_EQ(volume(), 0.6f);
  }
}

TEST(RestoreEndpoint, PicksTheSavedDeviceOrFallsBackToTheDefault) {
  struct Case {
    const char* label;
    std::string saved_id;
    std::optional<EndpointCall> failing;
    bool restored;
    std::string volume_set_on;  // empty: none
    std::string unmuted;        // empty: none
    std::string log_line;
  };
  const std::string start = "Audio recovery restore_start requested_endpoint=";
  const Case cases[] = {
      {"no saved identifier", "", std::nullopt, true, "speakers", "speakers",
       start + "'<none>' default_endpoint='speakers' target_endpoint='speakers' fallback_reason='missing_saved_endpoint' saved_volume=0.5 saved_mute=false"},
      {"saved is the default", "speakers", std::nullopt, true, "speakers", "speakers",
       start + "'speakers' default_endpoint='speakers' target_endpoint='speakers' fallback_reason='none' saved_volume=0.5 saved_mute=false"},
      {"saved is another present device", "headphones", std::nullopt, true, "headphones", "headphones",
       start + "'headphones' default_endpoint='speakers' target_endpoint='headphones' fallback_reason='none' saved_volume=0.5 saved_mute=false"},
      {"saved device was removed", "usb-dac", std::nullopt, true, "speakers", "speakers",
       start + "'usb-dac' default_endpoint='speakers' target_endpoint='speakers' fallback_reason='saved_endpoint_unavailable' saved_volume=0.5 saved_mute=false"},
      {"saved device cannot be opened", "headphones", EndpointCall::OpenEndpoint, true, "speakers", "speakers",
       start + "'headphones' default_endpoint='speakers' target_endpoint='speakers' fallback_reason='saved_endpoint_unavailable' saved_volume=0.5 saved_mute=false"},
      {"no default device", "headphones", EndpointCall::DefaultEndpoint, false, "", "",
       "Audio recovery restore_failed reason=default_endpoint_unavailable saved_endpoint='headphones'"},
      {"volume cannot be set", "speakers", EndpointCall::SetVolume, false, "", "speakers",
       "Audio recovery restore_failed target_endpoint='speakers' fallback_reason='none' volume_ok=false mute_ok=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto sim = std::make_shared<SimEndpointVolume>();
    sim->add_endpoint("speakers", 0.05f, true);
    sim->add_endpoint("headphones", 0.05f, true);
    AudioDucker ducker(sim, std::nullopt, support::SystemClock::instance());
    auto enumerator = sim->create_enumerator();
    ASSERT_TRUE(enumerator);
    if (c.failing) sim->fail(*c.failing);
    fixtures::ScopedLogCapture capture;
    EXPECT_EQ(ducker.restore_endpoint(**enumerator, RecoverySnapshot{c.saved_id, 0.5f, false}), c.restored);
    for (std::string id : {"speakers", "headphones"}) {
      EXPECT_EQ(sim->volume(id), id == c.volume_set_on ? 0.5f : 0.05f) << id;
      EXPECT_EQ(sim->muted(id), id != c.unmuted) << id;
    }
    auto records = capture->records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.message == c.log_line; }))
        << c.log_line;
  }
}

TEST_F(Ducker, StartupRecoveryAppliesALeftoverJournal) {
  endpoints->set_volume("speakers", kDucked);
  write_journal(R"({"previous_mute_state":false,"unknown":[1,{"a":1,"a":2}],"endpoint_id":"speakers","previous_volume":0.6})");
  fixtures::ScopedLogCapture capture;
  ducker.startup_recovery();
  EXPECT_EQ(volume(), 0.6f);
  EXPECT_FALSE(journal());
  EXPECT_EQ(waited(), 0s);
  EXPECT_TRUE(capture->contains(log::Level::Debug,
                                "Audio recovery startup_recovery outcome=restored attempt=1 endpoint='speakers' volume=0.6 mute=false"));
}

TEST_F(Ducker, StartupRecoveryTriesThreeTimes) {
  struct Case {
    const char* label;
    EndpointCall failing;
    unsigned times;
    std::vector<std::string> warnings;
    bool restored;
  };
  const std::string prefix = "Audio recovery startup_recovery outcome=";
  const Case cases[] = {
      {"third attempt succeeds", EndpointCall::CreateEnumerator, 2,
       {prefix + "enumerator_unavailable attempt=1 saved_endpoint='speakers'",
        prefix + "enumerator_unavailable attempt=2 saved_endpoint='speakers'"},
       true},
      {"every attempt fails", EndpointCall::SetVolume, SimEndpointVolume::kAlways,
       {"Audio recovery restore_failed target_endpoint='speakers' fallback_reason='none' volume_ok=false mute_ok=true",
        prefix + "restore_failed attempt=1 saved_endpoint='speakers'",
        "Audio recovery restore_failed target_endpoint='speakers' fallback_reason='none' volume_ok=false mute_ok=true",
        prefix + "restore_failed attempt=2 saved_endpoint='speakers'",
        "Audio recovery restore_failed target_endpoint='speakers' fallback_reason='none' volume_ok=false mute_ok=true",
        prefix + "restore_failed attempt=3 saved_endpoint='speakers'",
        prefix + "gave_up attempts=3 saved_endpoint='speakers'"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    endpoints->set_volume("speakers", kDucked);
    write_journal(kSpeakersAt06);
    endpoints->fail(c.failing, c.times);
    auto before = waited();
    fixtures::ScopedLogCapture capture;
    ducker.startup_recovery();
    EXPECT_EQ(capture->messages(log::Level::Warn, kTarget), c.warnings);
    EXPECT_EQ(waited() - before, 300ms);  // 150 ms after each of the first two failures, none after the last
    EXPECT_EQ(volume(), c.restored ? 0.6f : kDucked);
    EXPECT_EQ(journal(), c.restored ? std::nullopt : std::optional(kSpeakersAt06));
    endpoints->clear_failures();
  }
}

TEST_F(Ducker, StartupRecoveryUndoesTheDuckingInForce) {
  ducker.duck();
  ducker.startup_recovery();  // the journal of this very ducking
  EXPECT_FALSE(ducker.is_ducked());
  EXPECT_EQ(volume(), 0.6f);

  ducker.duck();
  fs::remove(journal_path());  // without a journal the state in memory still says what to undo
  ducker.startup_recovery();
  EXPECT_FALSE(ducker.is_ducked());
  EXPECT_EQ(volume(), 0.6f);
}

TEST_F(Ducker, UnreadableJournalIsIgnoredSilentlyAndReplacedByTheNextDucking) {
  write_journal("{\"endpoint_id\":\"speakers\"");
  fixtures::ScopedLogCapture capture;
  ducker.startup_recovery();
  EXPECT_TRUE(capture->messages(log::Level::Debug, kTarget).empty());
  EXPECT_TRUE(capture->messages(log::Level::Warn, kTarget).empty());
  EXPECT_EQ(journal(), "{\"endpoint_id\":\"speakers\"");
  ducker.duck();
  EXPECT_EQ(journal(), kSpeakersAt06);
}

// After a recovery gave up, the speakers are still at the lowered level and the journal holds
// the level from before. Journalling the lowered level again would lose the user's volume.
TEST_F(Ducker, LeftoverJournalKeepsTheVolumeFromBeforeTheCrash) {
  endpoints->set_volume("speakers", kDucked);
  write_journal(kSpeakersAt06);
  endpoints->fail(EndpointCall::SetVolume, SimEndpointVolume::kAlways);
  ducker.startup_recovery();
  endpoints->fail(EndpointCall::SetVolume, 1);
  ducker.duck();  // the volume change fails: the leftover must survive that too
  endpoints->clear_failures();
  EXPECT_EQ(journal(), kSpeakersAt06);

  ducker.duck();
  EXPECT_EQ(volume(), kDucked);
  EXPECT_EQ(journal(), kSpeakersAt06);
  ducker.restore();
  EXPECT_EQ(volume(), 0.6f);
  EXPECT_FALSE(journal());
}

// A journal of another endpoint goes back on that endpoint first. When it is gone (an unplugged
// headset), keeping its journal would stop ducking for good: it is replaced. When it is there but
// refuses its old level, the journal stays for the next try.
TEST_F(Ducker, LeftoverJournalOfAnotherEndpoint) {
  const std::string leftover = R"({"endpoint_id":"headphones","previous_volume":0.8,"previous_mute_state":false})";
  struct Case {
    std::string_view name;
    bool headphones_present;
    bool headphones_refuse;
    bool ducks;
    std::string_view logged;  // at warn, or at debug when the ducking goes ahead
  };
  const Case cases[] = {
      {"headphones still there", true, false, true, "Audio recovery leftover_restored endpoint='headphones' volume=0.8 mute=false"},
      {"headphones unplugged", false, false, true,
       "Audio recovery leftover_discarded reason=saved_endpoint_gone saved_endpoint='headphones' saved_volume=0.8 "
       "saved_mute=false"},
      {"headphones refuse the level", true, true, false,
       "Skipping audio ducking because recovery snapshot could not be persisted: an unrestored snapshot of endpoint "
       "'headphones' is pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sim = std::make_shared<SimEndpointVolume>();
    sim->add_endpoint("speakers", 0.6f);
    if (c.headphones_present) sim->add_endpoint("headphones", 0.08f);
    sim->set_default("speakers");
    AudioDucker fresh{sim, data_dir, clock};
    write_journal(leftover);
    if (c.headphones_refuse) sim->fail(EndpointCall::SetVolume, 1);
    fixtures::ScopedLogCapture capture;
    fresh.duck();
    EXPECT_EQ(fresh.is_ducked(), c.ducks);
    EXPECT_EQ(sim->volume("speakers"), c.ducks ? kDucked : 0.6f);
    if (c.headphones_present) {
      EXPECT_EQ(sim->volume("headphones"), c.headphones_refuse ? 0.08f : 0.8f);
    }
    EXPECT_EQ(journal(), c.ducks ? kSpeakersAt06 : leftover);
    EXPECT_TRUE(capture->contains(c.ducks && c.headphones_present ? log::Level::Debug : log::Level::Warn, c.logged));
    if (c.ducks) {
      fresh.restore();
      EXPECT_EQ(sim->volume("speakers"), 0.6f);
      EXPECT_FALSE(journal());
    }
  }
}

// The snapshot line stands for a journal written now, not for a leftover taken over.
TEST_F(Ducker, SnapshotSavedOnlyWhenOneIsWritten) {
  endpoints->set_volume("speakers", kDucked);
  write_journal(kSpeakersAt06);
  fixtures::ScopedLogCapture capture;
  ducker.duck();
  ASSERT_TRUE(ducker.is_ducked());
  auto logged = capture->messages(log::Level::Debug, kTarget);
  EXPECT_TRUE(std::ranges::none_of(logged, [](const std::string& line) { return line.find("snapshot_saved") != std::string::npos; }));
  ducker.restore();
  capture->clear();
  ducker.duck();
  EXPECT_TRUE(capture->contains(log::Level::Debug,
                                "Audio ducking snapshot_saved endpoint='speakers' volume=0.6 mute=false"));
}

TEST(RecoverySnapshot, FileForm) {
  RecoverySnapshot odd{"{0.0.0.00000000}.{a\"b\\c}\n", 0.25f, true};
  auto text = platform::windows::serialize_recovery_snapshot(odd);
  EXPECT_EQ(text, R"({"endpoint_id":"{0.0.0.00000000}.{a\"b\\c}\n","previous_volume":0.25,"previous_mute_state":true})");
  EXPECT_EQ(platform::windows::parse_recovery_snapshot(text), odd);

  struct Case {
    const char* text;
    std::optional<RecoverySnapshot> parsed;
  };
  const Case cases[] = {
      {R"({"previous_volume":1,"previous_mute_state":false,"endpoint_id":"x","extra":null})", RecoverySnapshot{"x", 1.0f, false}},
      {R"( {"endpoint_id":"x","previous_volume":0.5,"previous_mute_state":false} )", RecoverySnapshot{"x", 0.5f, false}},
      {R"({"endpoint_id":"x","previous_volume":0.5})", std::nullopt},
      {R"({"endpoint_id":"x","previous_volume":0.5,"previous_mute_state":false,"endpoint_id":"y"})", std::nullopt},
      {R"({"endpoint_id":"x","previous_volume":"0.5","previous_mute_state":false})", std::nullopt},
      {R"({"endpoint_id":1,"previous_volume":0.5,"previous_mute_state":false})", std::nullopt},
      {R"({"endpoint_id":"x","previous_volume":0.5,"previous_mute_state":0})", std::nullopt},
      {R"({"endpoint_id":"x","previous_volume":0.5,"previous_mute_state":false}{})", std::nullopt},
      {R"(["x",0.5,false])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windows::parse_recovery_snapshot(c.text), c.parsed) << c.text;
}

TEST(AudioDuckerWiring, JournalsInTheApplicationDataFolder) {
  fixtures::TempDir folder("app-data");
  ::setenv("MARVOLEN_APP_DATA_DIR", folder.path().c_str(), 1);
  fixtures::forget_data_folder();
  auto endpoints = std::make_shared<SimEndpointVolume>();
  endpoints->add_endpoint("speakers", 0.6f);
  const core::SystemEnvironment system = core::system_environment();
  ASSERT_TRUE(system.data_dir);
  AudioDucker ducker(endpoints, *system.data_dir, *system.clock);
  ::unsetenv("MARVOLEN_APP_DATA_DIR");
  fixtures::forget_data_folder();
  ducker.duck();
  EXPECT_TRUE(fs::exists(folder.path() / "audio_mute_recovery.json"));
  ducker.restore();
}
