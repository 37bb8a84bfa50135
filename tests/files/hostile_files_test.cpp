// Files the program reads and writes, replaced by what a confused or hostile user could leave
// in the data folder: each case ends, reports a clear reason, keeps the entry it found and
// changes nothing outside the data folder.

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "guarded_child.h"
#include "log_capture.h"
#include "managers/audio_files/wav_file.h"
#include "managers/failsafe.h"
#include "manual_clock.h"
#include "os/sim/sim_desktop.h"
#include "os/sim/sim_endpoint_volume.h"
#include "platform/windows/audio_mute.h"
#include "process_slots.h"
#include "settings/app_settings.h"
#include "settings/paths.h"
#include "settings/settings_file.h"
#include "settings/settings_writer.h"
#include "support/log.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using tests::User;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

enum class Hostile { Fifo, LinkToDevZero, Directory, LinkLoop, LinkAtTemporaryName, ReadOnly, OverLimit, RootsOwn };

std::string_view name_of(Hostile kind) {
  constexpr std::string_view names[] = {"fifo", "link to /dev/zero", "directory", "link loop",
                                        "link at the temporary name", "read-only file", "file over the limit",
                                        "root's file in the user's folder"};
  return names[static_cast<int>(kind)];
}

// Collects what went wrong inside a child, where gtest assertions do not reach the parent.
struct Checks {
  std::string failures;
  void expect(bool ok, std::string_view what) {
    if (!ok) failures += fmt::format("{}; ", what);
  }
};

class HostileFiles : public ::testing::Test {
 protected:
  HostileFiles() {
    fixtures::forget_data_folder();
    fs::create_directories(data);
    fs::create_directories(victim.parent_path());
    std::ofstream(victim, std::ios::binary) << "not yours";
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    // The unprivileged cases need to reach the data folder and own it, as a user owns theirs.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    desktop.environment().set(std::string(settings::kAppDataDirVariable), data.string());
  }
  ~HostileFiles() override { fixtures::forget_data_folder(); }

  // Puts the hostile entry at the path. A regular file that is planted holds the given bytes.
  void plant(Hostile kind, const fs::path& at, std::string_view content, std::uint64_t limit) {
    const auto make_regular = [&] { std::ofstream(at, std::ios::binary) << content; };
    switch (kind) {
      case Hostile::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
      case Hostile::LinkToDevZero: fs::create_symlink("/dev/zero", at); break;
      case Hostile::Directory: fs::create_directory(at); break;
      case Hostile::LinkLoop: fs::create_symlink(at.filename(), at); break;
      case Hostile::LinkAtTemporaryName: {
        make_regular();
        auto temporary = at;
        temporary += ".tmp";
        fs::create_symlink(victim, temporary);
        break;
      }
      case Hostile::ReadOnly:
        make_regular();
        ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(at.c_str(), kNobody, kNobody), 0);
        fs::permissions(at, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
      case Hostile::OverLimit:
        make_regular();
        fs::resize_file(at, limit + 1);  // sparse: no disk is used for it
        break;
      case Hostile::RootsOwn:  // as one start with sudo leaves it
        make_regular();
        ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0);
        fs::permissions(at, fs::perms::owner_read | fs::perms::owner_write);
        break;
    }
    kept = entry_of(at);
  }

  static User user_for(Hostile kind) {
    return kind == Hostile::ReadOnly || kind == Hostile::RootsOwn ? User::Unprivileged : User::Current;
  }

  struct Entry {
    fs::file_type type;
    std::string target;  // where a link points
    std::uintmax_t size = 0;
    std::string head;  // the first bytes of a regular file
    bool operator==(const Entry&) const = default;
  };
  static Entry entry_of(const fs::path& at) {
    Entry entry{fs::symlink_status(at).type(), {}, 0, {}};
    if (entry.type == fs::file_type::symlink) entry.target = fs::read_symlink(at).string();
    if (entry.type == fs::file_type::regular) {
      entry.size = fs::file_size(at);
      std::ifstream in(at, std::ios::binary);
      entry.head.resize(256);
      in.read(entry.head.data(), static_cast<std::streamsize>(entry.head.size()));
      entry.head.resize(static_cast<std::size_t>(in.gcount()));
    }
    return entry;
  }

  // Root's file is not the unprivileged child's to read: its kind and size tell a change there.
  bool left_as_it_was(Hostile kind, const fs::path& at) const {
    if (kind != Hostile::RootsOwn) return entry_of(at) == *kept;
    return fs::symlink_status(at).type() == kept->type && fs::file_size(at) == kept->size;
  }

  // Nothing outside the data folder changed, and no temporary was left inside it. Checked by the
  // parent, which may read the file outside.
  void expect_outside_untouched(const std::vector<std::string>& allowed_names) const {
    EXPECT_EQ(fixtures::file_text(victim), "not yours");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
    for (const auto& entry : fs::directory_iterator(data))
      EXPECT_NE(std::ranges::find(allowed_names, entry.path().filename().string()), allowed_names.end())
          << entry.path() << " was left in the data folder";
  }

  // Plants the entry, runs the body in a watched child (as the unprivileged user for the
  // read-only case), then checks the outside and starts the next case from an empty folder.
  void attack(Hostile kind, const fs::path& at, std::string_view content, std::uint64_t limit,
              const std::function<void(Checks&)>& body) {
    SCOPED_TRACE(name_of(kind));
    plant(kind, at, content, limit);
    auto failures = tests::run_in_child(user_for(kind), [&] {
      Checks checks;
      body(checks);
      return checks.failures;
    });
    EXPECT_EQ(failures, "");
    auto temporary_name = at.filename().string() + ".tmp";
    expect_outside_untouched({at.filename().string(), temporary_name});
    if (kind == Hostile::LinkAtTemporaryName) {
      EXPECT_EQ(fs::read_symlink(data / temporary_name), victim);
    }
    fs::remove_all(data);
    fs::create_directories(data);
  }

  fixtures::TempDir dir{"hostile-files", fixtures::TempReach::OtherUsers};
  fs::path data = dir.path() / "data";
  fs::path victim = dir.path() / "outside" / "victim";
  std::optional<Entry> kept;
  os::sim::SimDesktop desktop;
};

constexpr std::uint64_t kSettingsLimit = 16 * 1024 * 1024;
constexpr std::string_view kStoredSettings = R"({"hotkey": "F8"})";

class HostileSettingsFiles : public HostileFiles {
 protected:
  fs::path file = data / "settings.json";
};

TEST_F(HostileSettingsFiles, LoadFallsBackToTheDefaults) {
  struct Case {
    Hostile kind;
    log::Level level;
    std::string_view logged;  // the load's line about the file, or why it refuses the file
    std::string_view hotkey;  // empty when the load refuses the file
  };
  const Case cases[] = {
      {Hostile::Fifo, log::Level::Error,
       "[SETTINGS] Failed to read file: Not a regular file but a named pipe, using defaults", "RightCtrl"},
      {Hostile::LinkToDevZero, log::Level::Error,
       "[SETTINGS] Failed to read file: Not a regular file but a character device, using defaults", "RightCtrl"},
      {Hostile::Directory, log::Level::Error,
       "[SETTINGS] Failed to read file: Is a directory (os error 21), using defaults", "RightCtrl"},
      {Hostile::LinkLoop, log::Level::Info, "[SETTINGS] File not found, using defaults", "RightCtrl"},
      {Hostile::LinkAtTemporaryName, log::Level::Info, "[SETTINGS] Parsed successfully, hotkey=F8", "F8"},
      {Hostile::ReadOnly, log::Level::Info, "[SETTINGS] Parsed successfully, hotkey=F8", "F8"},
      {Hostile::OverLimit, log::Level::Error, "File too large: 16777217 bytes where at most 16777216 are read", ""},
      {Hostile::RootsOwn, log::Level::Error,
       "[SETTINGS] Failed to read file: Permission denied (os error 13), using defaults", "RightCtrl"},
  };
  for (const auto& c : cases) {
    attack(c.kind, file, kStoredSettings, kSettingsLimit, [&](Checks& checks) {
      fixtures::ScopedLogCapture capture;
      auto loaded = settings::AppSettings::load(desktop.environment(), desktop.process(), desktop.file_trust());
      if (c.hotkey.empty()) {
        const auto refused = fmt::format("Settings error: Settings file \"{}\" could not be read: {}", file.string(), c.logged);
        checks.expect(!loaded && loaded.error().message() == refused, fmt::format("the load did not refuse with \"{}\"", refused));
      } else {
        checks.expect(loaded && loaded->hotkey == c.hotkey, "the load did not give the expected hotkey");
        checks.expect(capture->contains(c.level, c.logged), fmt::format("no \"{}\"", c.logged));
      }
      checks.expect(left_as_it_was(c.kind, file), "the settings file was changed");
    });
  }
}

// The first load of a start meets a file it cannot read at all: the start hears why, with the
// defaults in use, and the file stays as it is (a named pipe never holds the start up).
TEST_F(HostileSettingsFiles, TheStartTellsOfAFileItCannotReadAndLeavesIt) {
  const std::pair<Hostile, std::string_view> cases[] = {
      {Hostile::Fifo, "Not a regular file but a named pipe"},
      {Hostile::LinkToDevZero, "Not a regular file but a character device"},
      {Hostile::Directory, "Is a directory (os error 21)"},
      {Hostile::RootsOwn, "Permission denied (os error 13)"},
  };
  for (const auto& [kind, reason] : cases) {
    attack(kind, file, kStoredSettings, kSettingsLimit, [&](Checks& checks) {
      auto loaded = settings::load_settings_at_start(desktop.environment(), desktop.process(), desktop.file_trust());
      if (!loaded) return checks.expect(false, "the load failed: " + loaded.error().message());
      checks.expect(loaded->settings == settings::AppSettings::default_settings(false), "not the defaults");
      const auto& unusable = loaded->unusable;
      checks.expect(unusable && unusable->path == file, "the file was not told of");
      checks.expect(unusable && unusable->unreadable == std::optional<std::string>(reason),
                    fmt::format("the reason is not \"{}\"", reason));
      checks.expect(unusable && !unusable->kept_aside, "the file was moved aside");
      checks.expect(left_as_it_was(kind, file), "the settings file was changed");
    });
  }
}

TEST_F(HostileSettingsFiles, SaveRefusesWhatAnOpenForWritingWouldRefuse) {
  struct Case {
    Hostile kind;
    std::string_view error;  // empty when the save goes through
  };
  const Case cases[] = {
      {Hostile::Fifo, "Settings error: Failed to write settings file: Not a regular file but a named pipe"},
      {Hostile::LinkToDevZero, "Settings error: Failed to write settings file: Not a regular file but a character device"},
      {Hostile::Directory, "Settings error: Failed to write settings file: Is a directory (os error 21)"},
      {Hostile::LinkLoop, "Settings error: Failed to write settings file: Too many levels of symbolic links (os error 40)"},
      {Hostile::LinkAtTemporaryName, ""},
      {Hostile::ReadOnly, "Settings error: Failed to write settings file: Permission denied (os error 13)"},
      {Hostile::OverLimit, ""},
  };
  settings::AppSettings record;
  record.hotkey = "F9";
  const auto written = settings::write_settings_json(record, settings::JsonLayout::Indented);
  for (const auto& c : cases) {
    attack(c.kind, file, kStoredSettings, kSettingsLimit, [&](Checks& checks) {
      auto saved = settings::AppSettings::save(record, desktop.environment(), desktop.process(), desktop.file_trust());
      if (c.error.empty()) {
        checks.expect(saved.has_value(), "the save failed");
        checks.expect(fs::is_regular_file(fs::symlink_status(file)) && fixtures::file_text(file) == written,
                      "the settings file does not hold the saved record");
      } else {
        checks.expect(!saved && saved.error().message() == c.error,
                      fmt::format("error \"{}\"", saved ? "none" : saved.error().message()));
        checks.expect(entry_of(file) == *kept, "the settings file was changed");
      }
    });
  }
}

TEST_F(HostileFiles, FailsafeScanSkipsTheSlotAndTheNextSaveDoesNotHang) {
  struct Case {
    Hostile kind;
    std::string_view reason;  // why the scan skipped the slot; empty when it is not even seen
    bool save_succeeds;
  };
  const auto too_large = fmt::format("File too large: {} bytes where at most {} are read",
                                     managers::audio_files::kMaxWavFileBytes + 1, managers::audio_files::kMaxWavFileBytes);
  const Case cases[] = {
      {Hostile::Fifo, "Not a regular file but a named pipe", false},
      {Hostile::LinkToDevZero, "Too many levels of symbolic links (os error 40)", false},
      {Hostile::Directory, "Is a directory (os error 21)", false},
      {Hostile::LinkLoop, "", false},
      {Hostile::ReadOnly, "no RIFF tag found", false},
      {Hostile::OverLimit, too_large, true},
  };
  const auto slot = data / "failsafe_0.wav";
  const managers::audio_files::AudioData audio{std::vector<float>(160, 0.25f), 10, 16000};
  for (const auto& c : cases) {
    attack(c.kind, slot, "RIFX", managers::audio_files::kMaxWavFileBytes, [&](Checks& checks) {
      fixtures::ScopedLogCapture capture;
      fixtures::ManualClock clock;
      auto ring = managers::FailsafeManager::create(data, 1, clock);
      checks.expect(ring && (*ring)->count() == 0u, "the scan did not come up empty");
      if (!c.reason.empty()) {
        auto warnings = capture->messages(log::Level::Warn, "managers::failsafe");
        checks.expect(warnings.size() == 1 && warnings[0].find(c.reason) != std::string::npos,
                      fmt::format("no warning with \"{}\"", c.reason));
      }
      if (!ring) return;
      auto saved = (*ring)->save_recording(audio);
      checks.expect(saved.has_value() == c.save_succeeds, "the save into the slot did not end as expected");
      if (!c.save_succeeds) checks.expect(entry_of(slot) == *kept, "the slot was changed");
    });
  }
}

TEST_F(HostileFiles, DuckingJournalIsNeverFollowedOrWaitedOn) {
  struct Case {
    Hostile kind;
    std::string_view refused;  // why the journal could not be written; empty when the ducking goes ahead
  };
  const Case cases[] = {
      {Hostile::Fifo, "Not a regular file but a named pipe"},
      {Hostile::LinkToDevZero, "Not a regular file but a symbolic link"},
      {Hostile::Directory, "Is a directory (os error 21)"},
      {Hostile::LinkLoop, "Not a regular file but a symbolic link"},
      {Hostile::LinkAtTemporaryName, ""},
      {Hostile::ReadOnly, "Permission denied (os error 13)"},
      {Hostile::OverLimit, ""},
  };
  const auto journal = data / "audio_mute_recovery.json";
  for (const auto& c : cases) {
    attack(c.kind, journal, "{\"endpoint_id\":\"speakers\"", 64 * 1024, [&](Checks& checks) {
      auto endpoints = std::make_shared<os::sim::SimEndpointVolume>();
      endpoints->add_endpoint("speakers", 0.5f);
      fixtures::ManualClock clock;
      platform::windows::AudioDucker ducker(endpoints, data, clock);
      fixtures::ScopedLogCapture capture;
      ducker.startup_recovery();
      ducker.duck();
      if (c.refused.empty()) {
        checks.expect(ducker.is_ducked() && endpoints->volume("speakers") == 0.5f * 0.1f, "the ducking did not happen");
        checks.expect(fs::is_regular_file(fs::symlink_status(journal)), "no journal was written");
      } else {
        const auto warning =
            fmt::format("Skipping audio ducking because recovery snapshot could not be persisted: {}", c.refused);
        checks.expect(!ducker.is_ducked() && endpoints->volume("speakers") == 0.5f, "the volume changed");
        checks.expect(capture->contains(log::Level::Warn, warning), fmt::format("no \"{}\"", warning));
        checks.expect(entry_of(journal) == *kept, "the journal entry was changed");
      }
    });
  }
}

}  // namespace
