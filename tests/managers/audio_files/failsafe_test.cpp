#include "managers/failsafe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "log_capture.h"
#include "managers/audio_files/byte_order.h"
#include "manual_clock.h"
#include "support/whole_file.h"
#include "support/log.h"
#include "temp_dir.h"
#include "failsafe_recording.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::managers;
using namespace velloran::managers::audio_files;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "managers::failsafe";

AudioData recording(std::size_t samples, std::uint32_t rate = 16000) {
  return AudioData{std::vector<float>(samples, 0.25f), samples * 1000 / rate, rate};
}

// Ring files are told apart by their size: 44 + 2 bytes per sample.
std::size_t samples_in(const fs::path& path) { return (fs::file_size(path) - 44) / 2; }

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  ASSERT_TRUE(support::write_whole_file(path, bytes));
}

// A WAV file with chosen header fields, for the loader's edge cases.
struct WavSpec {
  std::string riff = "RIFF";
  std::string wave = "WAVE";
  std::uint16_t format = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
  std::uint32_t fmt_size = 16;
  std::vector<std::uint8_t> before_data = {};  // chunks between fmt and data
  std::uint32_t declared_data = 8;
  std::size_t present_data = 8;
};

std::vector<std::uint8_t> wav_bytes(const WavSpec& s) {
  using namespace audio_files;
  std::vector<std::uint8_t> out;
  append_bytes(out, s.riff);
  append_u32le(out, 36 + s.declared_data);
  append_bytes(out, s.wave);
  append_bytes(out, "fmt ");
  append_u32le(out, s.fmt_size);
  append_u16le(out, s.format);
  append_u16le(out, s.channels);
  append_u32le(out, s.rate);
  append_u32le(out, s.rate * s.channels * s.bits / 8);
  append_u16le(out, static_cast<std::uint16_t>(s.channels * s.bits / 8));
  append_u16le(out, s.bits);
  if (s.fmt_size > 16) out.insert(out.end(), s.fmt_size - 16, 0);
  out.insert(out.end(), s.before_data.begin(), s.before_data.end());
  append_bytes(out, "data");
  append_u32le(out, s.declared_data);
  for (std::size_t i = 0; i < s.present_data; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

class Failsafe : public ::testing::Test {
 protected:
  fixtures::TempDir dir{"failsafe"};
  fs::path folder = dir.path() / "data" / "failsafe";
  fixtures::ManualClock clock;

  std::shared_ptr<FailsafeManager> make(std::size_t capacity = 3) {
    auto manager = FailsafeManager::create(folder, capacity, clock);
    EXPECT_TRUE(manager) << manager.error().message();
    return manager ? *manager : nullptr;
  }
  fs::path slot(int n) const { return folder / ("failsafe_" + std::to_string(n) + ".wav"); }
  // Modification times a given number of seconds apart from a fixed point.
  void set_age(int n, int seconds_old) {
    fs::last_write_time(slot(n), fs::file_time_type(std::chrono::seconds(1'800'000'000 - seconds_old)));
  }
  // Saves recordings of the given lengths and reports which slot each one wrote.
  std::vector<int> slots_written(FailsafeManager& manager, std::initializer_list<std::size_t> lengths, int capacity) {
    std::vector<int> written;
    for (std::size_t length : lengths) {
      EXPECT_TRUE(manager.save_recording(recording(length)));
      int found = -1;
      for (int n = 0; n < capacity; ++n)
        if (fs::is_regular_file(slot(n)) && samples_in(slot(n)) == length) found = n;
      written.push_back(found);
    }
    return written;
  }
};

}  // namespace

TEST_F(Failsafe, CapacityLimits) {
  {
    auto refused = FailsafeManager::create(folder, 0, clock);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AppError::Kind::Config);
    EXPECT_EQ(refused.error().message(), "Configuration error: Failsafe capacity must be at least 1");
    EXPECT_FALSE(fs::exists(folder));
  }
  const std::string warning = "Failsafe capacity 101 exceeds recommended maximum of 100. This may use significant disk space.";
  for (std::size_t capacity : {100u, 101u}) {
    fixtures::ScopedLogCapture capture(log::Level::Debug);
    ASSERT_TRUE(make(capacity));
    EXPECT_EQ(capture->messages(log::Level::Warn, kTarget).size(), capacity == 101 ? 1u : 0u) << capacity;
    EXPECT_EQ(capture->contains(log::Level::Warn, warning), capacity == 101) << capacity;
  }
}

TEST_F(Failsafe, FreshFolderRotatesThroughTheSlots) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto manager = make(3);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(capture->contains(log::Level::Debug, "No existing failsafe files found, starting from slot 0"));
  EXPECT_EQ(slots_written(*manager, {10, 11, 12, 13, 14}, 3), (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(manager->count().value(), 3u);
  EXPECT_TRUE(capture->contains(log::Level::Debug,
                                "Circular buffer full, reusing slot for oldest entry: " + slot(0).string()));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Saved recording to failsafe: " + slot(1).string() + " (buffer: 3/3)"));
}

TEST_F(Failsafe, CapacityOneRewritesTheSameFile) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto manager = make(1);
  EXPECT_EQ(slots_written(*manager, {10, 11, 12}, 1), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(manager->count().value(), 1u);
  std::size_t evictions = 0;
  for (const auto& line : capture->messages(log::Level::Debug, kTarget))
    evictions += line.starts_with("Circular buffer full");
  EXPECT_EQ(evictions, 2u);
}

// Slots without a file are taken first, so the recordings a crash left are the last ones replaced.
TEST_F(Failsafe, RestartFillsEmptySlotsThenContinuesAtTheOldestFile) {
  struct Case {
    const char* name;
    int ages[3];  // seconds old per slot; -1 leaves the slot empty
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"middle slot oldest", {10, 30, 20}, {1, 2, 0}},
      {"equal times pick the lowest slot", {5, 5, 5}, {0, 1, 2}},
      {"equal oldest pair", {1, 9, 9}, {1, 2, 0}},
      {"a gap is filled first", {-1, 10, 20}, {0, 2, 1}},
      {"the one file a crash left is kept longest", {5, -1, -1}, {1, 2, 0}},
      {"two gaps before the file between them", {-1, 10, -1}, {0, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    {
      auto first_run = make(3);
      for (int n = 0; n < 3; ++n) ASSERT_TRUE(first_run->save_recording(recording(100 + n)));
    }
    for (int n = 0; n < 3; ++n) {
      if (c.ages[n] < 0)
        fs::remove(slot(n));
      else
        set_age(n, c.ages[n]);
    }
    auto second_run = make(3);
    EXPECT_EQ(second_run->count().value(), static_cast<std::size_t>(std::ranges::count_if(c.ages, [](int age) { return age >= 0; })));
    EXPECT_EQ(slots_written(*second_run, {50, 51, 52}, 3), c.expected);
  }
}

TEST_F(Failsafe, CorruptAndForeignFilesInTheFolder) {
  fs::create_directories(folder);
  write_file(slot(0), {});                                         // zero length, and the oldest
  write_file(slot(1), wav_bytes(WavSpec{.declared_data = 32000, .present_data = 32000}));
  write_file(slot(2), wav_bytes(WavSpec{.bits = 8}));              // valid WAV, not 16-bit
  write_file(slot(3), wav_bytes(WavSpec{}));                       // left from a larger ring
  std::ofstream(folder / "notes.txt") << "keep me";
  set_age(0, 300);
  set_age(1, 200);
  set_age(2, 100);
  set_age(3, 900);
  const auto foreign_time = fs::last_write_time(slot(3));

  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto manager = make(3);
  EXPECT_EQ(manager->count().value(), 1u);
  EXPECT_TRUE(capture->contains(log::Level::Info, "Loaded 1 existing failsafe recordings (2 corrupted files skipped)"));
  EXPECT_TRUE(capture->contains(
      log::Level::Warn, "Skipping corrupted failsafe file " + slot(0).string() + ": File system error: Failed to open failsafe WAV file at " +
                            slot(0).string() + ": no RIFF tag found. File may be corrupted or incomplete.. File will be overwritten on next save."));
  EXPECT_TRUE(capture->contains(log::Level::Debug, "Oldest failsafe file is at slot 0, will use this slot next"));

  // The corrupt zero-length file is overwritten first, the foreign ones never.
  EXPECT_EQ(slots_written(*manager, {20, 21, 22}, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fs::last_write_time(slot(3)), foreign_time);
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_EQ(manager->count().value(), 3u);
}

TEST_F(Failsafe, SamplesRoundTrip) {
  auto manager = make(3);
  AudioData audio{{1.0f, -1.0f, 1.5f, -1.5f, 0.5f, std::numeric_limits<float>::quiet_NaN()}, 1, 16000};
  ASSERT_TRUE(manager->save_recording(audio));
  auto bytes = fixtures::read_whole_file(slot(0), 1 << 20, support::Links::Refuse);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 44u + 12u);
  std::vector<std::int16_t> stored;
  for (std::size_t at = 44; at < bytes->size(); at += 2)
    stored.push_back(static_cast<std::int16_t>(audio_files::load_u16le(bytes->data() + at)));
  EXPECT_EQ(stored, (std::vector<std::int16_t>{32767, -32767, 32767, -32768, 16383, 0}));

  auto loaded = fixtures::load_recording(slot(0));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->samples[0], 1.0f);
  EXPECT_EQ(loaded->samples[1], -1.0f);
  EXPECT_EQ(loaded->sample_rate, 16000u);
}

TEST_F(Failsafe, DurationFromTheSampleCount) {
  auto manager = make(3);
  for (auto [samples, rate, duration] : {std::tuple{16000u, 16000u, 1000u}, {16001u, 16000u, 1000u},
                                         {15999u, 16000u, 999u}, {0u, 16000u, 0u}, {44100u, 44100u, 1000u}}) {
    AudioData audio{std::vector<float>(samples, 0.1f), 12345, rate};
    ASSERT_TRUE(manager->save_recording(audio));
    auto loaded = fixtures::load_recording(slot(0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->samples.size(), samples);
    EXPECT_EQ(loaded->duration_ms, duration) << samples << " at " << rate;
    ASSERT_TRUE(manager->save_recording(recording(1)));  // back to slot 0 next
    ASSERT_TRUE(manager->save_recording(recording(1)));
  }
}

TEST_F(Failsafe, LoaderRefusesWhatItCannotRead) {
  const std::string open_error = "File system error: Failed to open failsafe WAV file at ";
  const std::string read_error = "File system error: Failed to read sample from failsafe file ";
  std::vector<std::uint8_t> list_chunk = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  std::vector<std::uint8_t> huge_chunk = {'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty: loads
  };
  const Case cases[] = {
      {"empty file", {}, open_error + "{}: no RIFF tag found"},
      {"not RIFF", wav_bytes({.riff = "RIFX"}), open_error + "{}: no RIFF tag found"},
      {"not WAVE", wav_bytes({.wave = "AVI "}), open_error + "{}: no WAVE tag found"},
      {"sample rate 0", wav_bytes({.rate = 0}), open_error + "{}: the file declares a sample rate of 0"},
      {"no channels", wav_bytes({.channels = 0}), open_error + "{}: the file declares 0 channels"},
      {"short fmt chunk", wav_bytes({.fmt_size = 14}), open_error + "{}: fmt chunk of 14 bytes is too short"},
      {"huge unknown chunk", wav_bytes({.before_data = huge_chunk}), open_error + "{}: no data chunk found"},
      {"8-bit samples", wav_bytes({.bits = 8}), read_error + "{}: cannot read samples of format 1 with 8 bits as 16-bit integers"},
      {"float samples", wav_bytes({.format = 3, .bits = 32}), read_error + "{}: cannot read samples of format 3 with 32 bits as 16-bit integers"},
      {"truncated data", wav_bytes({.declared_data = 100, .present_data = 10}), read_error + "{}: unexpected end of file at sample 5"},
      {"odd chunk before data", wav_bytes({.before_data = list_chunk}), ""},
      {"extended fmt chunk", wav_bytes({.fmt_size = 18}), ""},
      {"stereo", wav_bytes({.channels = 2}), ""},
  };
  fs::create_directories(folder);
  const fs::path path = folder / "probe.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.bytes);
    auto loaded = fixtures::load_recording(path);
    if (c.error.empty()) {
      ASSERT_TRUE(loaded) << loaded.error().message();
      EXPECT_EQ(loaded->samples.size(), 4u);
      continue;
    }
    ASSERT_FALSE(loaded);
    const std::string expected = fmt::format(fmt::runtime(c.error), path.string());
    EXPECT_TRUE(loaded.error().message().starts_with(expected)) << loaded.error().message();
  }
  auto missing = fixtures::load_recording(folder / "missing.wav");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with(open_error)) << missing.error().message();
}

TEST_F(Failsafe, FailedCreateStillAdvancesTheSlot) {
  auto manager = make(3);
  ASSERT_TRUE(manager->save_recording(recording(10)));
  fs::create_directory(slot(1));  // the next slot cannot be opened for writing
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto failed = manager->save_recording(recording(11));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "File system error: Failed to create failsafe WAV file at " + slot(1).string() +
                                          ": Is a directory (os error 21). Check disk space and permissions.");
  EXPECT_TRUE(capture->contains(log::Level::Error, "Failed to save failsafe recording to " + slot(1).string() + ": " +
                                                       failed.error().message()));
  EXPECT_EQ(manager->count().value(), 1u);
  EXPECT_EQ(slots_written(*manager, {12}, 3), (std::vector<int>{2}));
}

// A full disk mid-write: the error names the first sample lost; the recording already in the
// slot stays byte for byte, and nothing half-written is left beside it.
TEST_F(Failsafe, DiskFullDuringTheSamples) {
  auto manager = make(1);
  ASSERT_TRUE(manager->save_recording(recording(50)));
  const auto before = fixtures::read_whole_file(slot(0), 1 << 20, support::Links::Refuse).value();
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = previous;
  limited.rlim_cur = 44 + 2 * 100 + 1;  // the header, 100 samples and half of the next one
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto failed = manager->save_recording(recording(1000));
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "File system error: Failed to write sample 100 to failsafe file " + slot(0).string() +
                                          ": File too large (os error 27). Disk may be full.");
  EXPECT_EQ(fixtures::read_whole_file(slot(0), 1 << 20, support::Links::Refuse).value(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
  EXPECT_EQ(manager->count().value(), 1u);
}

// The scan costs a header read whatever a slot's size: a 1 GiB slot is neither read nor held.
TEST_F(Failsafe, TheScanReadsOnlyTheHeaders) {
  fs::create_directories(folder);
  constexpr std::uint64_t kBytes = 1ull << 30;
  write_file(slot(0), wav_bytes(WavSpec{.declared_data = static_cast<std::uint32_t>(kBytes - 44), .present_data = 0}));
  fs::resize_file(slot(0), kBytes);  // sparse: no disk is used for it
  auto bytes_read = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return std::uint64_t{0};
  };
  const auto read_before = bytes_read();
  auto manager = make(3);
  EXPECT_LT(bytes_read() - read_before, 1u << 20);
  EXPECT_EQ(manager->count().value(), 1u);
}

TEST_F(Failsafe, DroppingKeepsTheFiles) {
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  {
    auto manager = make(3);
    ASSERT_TRUE(manager->save_recording(recording(10)));
    auto copy = manager;
  }
  EXPECT_EQ(capture->messages(log::Level::Debug, kTarget).back(),
            "FailsafeManager dropped, failsafe recordings preserved on disk");
  EXPECT_TRUE(fs::exists(slot(0)));
}

// The folder removed while the program runs (the data folder deleted) is made again.
TEST_F(Failsafe, ARemovedFolderIsMadeAgain) {
  auto manager = make(3);
  fs::remove_all(dir.path() / "data");
  ASSERT_TRUE(manager->save_recording(recording(10)));
  ASSERT_TRUE(manager->hold(recording(11).samples, 16000));
  EXPECT_EQ(samples_in(slot(0)), 10u);
}

// A held recording is the dictation still being recognised: a kill then leaves it beside the
// slots, and the next start moves it into a slot of its own, displacing no earlier recording.
TEST_F(Failsafe, ARecordingHeldWhenTheProcessIsKilledIsKeptByTheNextStart) {
  {
    auto first_run = make(3);
    ASSERT_TRUE(first_run->save_recording(recording(10)));
  }
  const auto earlier = fixtures::read_whole_file(slot(0), 1 << 20, support::Links::Refuse).value();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto ring = FailsafeManager::create(folder, 3, clock);
    if (!ring || !(*ring)->hold(recording(20).samples, 16000)) _exit(2);
    (void)!write(ready[1], "h", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char reported = 0;
  ASSERT_EQ(read(ready[0], &reported, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto next_start = make(3);
  EXPECT_EQ(fixtures::read_whole_file(slot(0), 1 << 20, support::Links::Refuse).value(), earlier);
  ASSERT_TRUE(fs::exists(slot(1)));
  EXPECT_EQ(samples_in(slot(1)), 20u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 2);
  EXPECT_EQ(next_start->count().value(), 2u);
  EXPECT_EQ(slots_written(*next_start, {30}, 3), (std::vector<int>{2}));
}

// A held recording that is not kept leaves the folder as it was; one kept takes the next slot.
TEST_F(Failsafe, AHeldRecordingIsKeptOrDroppedWithoutTouchingTheSlots) {
  auto manager = make(3);
  ASSERT_TRUE(manager->save_recording(recording(10)));
  const auto dropped = manager->hold(recording(20).samples, 16000);
  ASSERT_TRUE(dropped);
  FailsafeManager::drop_held(*dropped);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);

  const auto kept = manager->hold(recording(30).samples, 16000);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(manager->keep_held(*kept, 1));
  EXPECT_FALSE(fs::exists(*kept));
  EXPECT_EQ(samples_in(slot(1)), 30u);
  EXPECT_EQ(manager->count().value(), 2u);
}

// A kill during a write leaves the temporary beside the file it was to replace; the next start
// removes those of the ring's own files and nothing else.
TEST_F(Failsafe, AStartRemovesThePartialWritesAKillLeft) {
  {
    auto first_run = make(3);
    ASSERT_TRUE(first_run->save_recording(recording(10)));
  }
  const auto cut_off = wav_bytes({.declared_data = 200, .present_data = 50});
  const fs::path left[] = {
      folder / "in_flight_1765000000000000000_0.wav.partial",  // the held write
      folder / "in_flight_1765000000000000001_4.wav.partial",
      fs::path(slot(0)) += ".partial",  // a slot being replaced
      fs::path(slot(2)) += ".partial",  // a slot being written first
  };
  const fs::path foreign[] = {folder / "failsafe_5.wav.partial", folder / "notes.partial"};
  for (const auto& path : left) write_file(path, cut_off);
  for (const auto& path : foreign) write_file(path, cut_off);

  auto next_start = make(3);
  for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : foreign) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(samples_in(slot(0)), 10u);
  EXPECT_EQ(next_start->count().value(), 1u);
  EXPECT_EQ(slots_written(*next_start, {20}, 3), (std::vector<int>{1}));
}

// A held recording that cannot be read is dealt with once: later starts say nothing of it, and
// it takes no slot from the recordings that follow.
TEST_F(Failsafe, AnUnreadableHeldRecordingIsToldOnce) {
  ASSERT_TRUE(fs::create_directories(folder));
  const std::string unreadable = "in_flight_1765000000000000000_0";
  write_file(folder / (unreadable + ".wav"), std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'w', 'a', 'v'});
  write_file(folder / "in_flight_1765000000000000001_1.wav", wav_bytes({.declared_data = 40, .present_data = 40}));
  auto mentions = [&](const fixtures::CapturedLog& capture) {
    return std::ranges::count_if(capture.records(),
                                 [&](const log::Record& record) { return record.message.contains(unreadable); });
  };
  {
    fixtures::ScopedLogCapture capture(log::Level::Debug);
    auto first_start = make(3);
    EXPECT_GT(mentions(capture.captured()), 0);
    EXPECT_EQ(first_start->count().value(), 1u);
  }
  EXPECT_FALSE(fs::exists(folder / (unreadable + ".wav")));
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto second_start = make(3);
  EXPECT_EQ(mentions(capture.captured()), 0);
  EXPECT_EQ(second_start->count().value(), 1u);
  EXPECT_EQ(slots_written(*second_start, {30, 31}, 3), (std::vector<int>{1, 2}));
}
