#include "managers/audio_storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "log_capture.h"
#include "manual_clock.h"
#include "support/io_error.h"
#include "support/whole_file.h"
#include "ogg_reference.h"
#include "support/log.h"
#include "support/time_format.h"
#include "temp_dir.h"
#include "whole_file_bytes.h"

using namespace velloran;
using namespace velloran::managers;
using namespace velloran::managers::audio_files;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "managers::audio_storage";

system_clock::time_point utc(int year, unsigned month, unsigned day, int h, int m, int s, nanoseconds fraction = {}) {
  auto date = sys_days(year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)));
  return time_point_cast<system_clock::duration>(date + hours(h) + minutes(m) + seconds(s) + fraction);
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  auto bytes = fixtures::read_whole_file(path, 1 << 20, support::Links::Refuse);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

AudioData tone(std::size_t count, std::uint64_t duration_ms) {
  AudioData audio{std::vector<float>(count), duration_ms, 16000};
  for (std::size_t i = 0; i < count; ++i) audio.samples[i] = (i % 40 < 20) ? 0.3f : -0.3f;
  return audio;
}

// Writes only part of the file for paths with the given extension, as a full disk would.
support::WholeFileWriter disk_full_for(std::string extension) {
  return [extension](const fs::path& path, std::span<const std::uint8_t> bytes) -> support::WriteResult {
    if (path.extension() != extension) return support::write_whole_file(path, bytes);
    const auto half = bytes.first(bytes.size() / 2);
    (void)support::write_whole_file(path, half);
    return std::unexpected(support::WriteFailure{support::WriteStage::Write, half.size(),
                                                     IoError::from_errno(ENOSPC)});
  };
}

class ZoneOverride {
 public:
  explicit ZoneOverride(const char* zone) : previous_(std::getenv("TZ") ? std::getenv("TZ") : "") {
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneOverride() {
    previous_.empty() ? unsetenv("TZ") : setenv("TZ", previous_.c_str(), 1);
    tzset();
  }

 private:
  std::string previous_;
};

class AudioStorage : public ::testing::Test {
 protected:
  fixtures::TempDir dir{"audio-storage"};
  fs::path root = dir.path() / "data" / "audio";
  fixtures::ManualClock clock{utc(2026, 3, 1, 9, 4, 5, nanoseconds(123'456'700))};

  AudioStorageManager make(RecordingWriters writers = {}) {
    auto manager = AudioStorageManager::create(root, clock, std::move(writers));
    EXPECT_TRUE(manager) << manager.error().message();
    return std::move(manager).value();
  }
};

}  // namespace

TEST_F(AudioStorage, DatedLayoutInUtcWithTheMetadataRecord) {
  // Local time 10 hours behind (a POSIX zone, no time zone data needed): locally it is still February.
  ZoneOverride zone("BEHIND+10");
  ASSERT_EQ(support::format_local(clock.system_now(), "%Y-%m-%d %H"), "2026-02-28 23");
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  const auto manager = make();
  EXPECT_TRUE(capture->contains(log::Level::Info, "Created audio storage root: " + root.string()));
  EXPECT_TRUE(capture->contains(log::Level::Info, "AudioStorageManager initialized with root: " + root.string()));

  auto saved = manager.save_recording(tone(16000, 1000));
  ASSERT_TRUE(saved) << saved.error().message();
  const fs::path folder = root / "2026" / "03" / "01";
  EXPECT_EQ(*saved, folder / "2026-03-01_09-04-05.opus");
  EXPECT_EQ(fixtures::file_text(folder / "2026-03-01_09-04-05.json"),
            "{\n"
            "  \"original_duration_ms\": 1000,\n"
            "  \"sample_rate\": 16000,\n"
            "  \"channels\": 1,\n"
            "  \"opus_bitrate\": 24000,\n"
            "  \"timestamp\": \"2026-03-01T09:04:05.123456700Z\"\n"
            "}");
  EXPECT_EQ(recordings_test::decode_with_opusfile(read_bytes(*saved)).pcm_total, 48000);
  EXPECT_TRUE(capture->contains(log::Level::Debug, "Created date directory: " + folder.string()));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Audio saved successfully as Opus"));

  // Later that day the folder is reused without a word.
  capture->clear();
  clock.advance(hours(1));
  ASSERT_TRUE(manager.save_recording(tone(320, 20)));
  EXPECT_TRUE(fs::exists(folder / "2026-03-01_10-04-05.opus"));
  EXPECT_TRUE(capture->messages(log::Level::Debug, kTarget).size() > 0);
  for (const auto& line : capture->messages(log::Level::Debug, kTarget))
    EXPECT_EQ(line.find("Created date directory"), std::string::npos);
}

TEST_F(AudioStorage, RecordingsInTheSameSecondKeepDistinctNames) {
  const auto manager = make();
  const fs::path folder = root / "2026" / "03" / "01";
  const auto first = manager.save_recording(tone(16000, 1000));
  const auto second = manager.save_recording(tone(320, 20));
  const auto third = manager.save_recording(tone(640, 40));
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first, folder / "2026-03-01_09-04-05.opus");
  EXPECT_EQ(*second, folder / "2026-03-01_09-04-05_1.opus");
  EXPECT_EQ(*third, folder / "2026-03-01_09-04-05_2.opus");
  // Each record follows its audio file.
  EXPECT_NE(fixtures::file_text(folder / "2026-03-01_09-04-05.json").find("\"original_duration_ms\": 1000,"), std::string::npos);
  EXPECT_NE(fixtures::file_text(folder / "2026-03-01_09-04-05_1.json").find("\"original_duration_ms\": 20,"), std::string::npos);
  EXPECT_NE(fixtures::file_text(folder / "2026-03-01_09-04-05_2.json").find("\"original_duration_ms\": 40,"), std::string::npos);
  EXPECT_EQ(recordings_test::decode_with_opusfile(read_bytes(*first)).pcm_total, 48000);
}

TEST_F(AudioStorage, EncoderFailureFallsBackToWav) {
  RecordingWriters writers;
  writers.make_encoder = [] {
    return AppResult<std::unique_ptr<audio_files::OpusFrameEncoder>>(
        std::unexpected(AppError::audio_encoding("Failed to create Opus encoder: invalid argument")));
  };
  const auto manager = make(std::move(writers));
  fixtures::ScopedLogCapture capture(log::Level::Debug);
  auto saved = manager.save_recording(tone(16000, 1000));
  ASSERT_TRUE(saved) << saved.error().message();
  const fs::path stem = root / "2026" / "03" / "01" / "2026-03-01_09-04-05";
  EXPECT_EQ(*saved, stem.string() + ".wav");
  EXPECT_EQ(fs::file_size(*saved), 32044u);
  EXPECT_FALSE(fs::exists(stem.string() + ".opus"));
  EXPECT_NE(fixtures::file_text(stem.string() + ".json").find("\"opus_bitrate\": 0,"), std::string::npos);
  EXPECT_TRUE(capture->contains(log::Level::Warn,
                                "Opus encoding failed: Audio encoding error: Failed to create Opus encoder: invalid "
                                "argument. Falling back to WAV format."));
}

TEST_F(AudioStorage, FailedOpusOutputIsRemovedBeforeTheWav) {
  // The Opus file itself, or its record, runs out of disk after part of it was written.
  for (const std::string failing : {".opus", ".json"}) {
    SCOPED_TRACE(failing);
    bool failed_once = false;
    RecordingWriters writers;
    auto disk_full = disk_full_for(failing);
    writers.write_file = [&](const fs::path& path, std::span<const std::uint8_t> bytes) {
      if (failed_once || path.extension() != failing) return support::write_whole_file(path, bytes);
      failed_once = true;
      return disk_full(path, bytes);
    };
    const auto manager = make(std::move(writers));
    auto saved = manager.save_recording(tone(16000, 1000));
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string stem = (saved->parent_path() / saved->stem()).string();
    EXPECT_EQ(saved->extension(), ".wav");
    EXPECT_FALSE(fs::exists(stem + ".opus"));
    EXPECT_EQ(fs::file_size(*saved), 32044u);
    EXPECT_NE(fixtures::file_text(stem + ".json").find("\"opus_bitrate\": 0,"), std::string::npos);
    fs::remove_all(root);
  }
}

TEST_F(AudioStorage, WavFailureIsTheResultAndLeavesNoFile) {
  const std::pair<std::string, std::string> cases[] = {
      {".wav", "File system error: Failed to write WAV file: No space left on device (os error 28)"},
      {".json", "File system error: Failed to write metadata file: No space left on device (os error 28)"},
  };
  for (const auto& [failing, message] : cases) {
    SCOPED_TRACE(failing);
    RecordingWriters writers;
    writers.make_encoder = [] {
      return AppResult<std::unique_ptr<audio_files::OpusFrameEncoder>>(
          std::unexpected(AppError::audio_encoding("Failed to create Opus encoder: invalid argument")));
    };
    writers.write_file = disk_full_for(failing);
    const auto manager = make(std::move(writers));
    auto saved = manager.save_recording(tone(320, 20));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), AppError::Kind::FileSystem);
    EXPECT_EQ(saved.error().message(), message);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    fs::remove_all(root);
  }
}

// The real writer under a file size limit, as on a full disk: no partial recording stays.
TEST_F(AudioStorage, FullDiskLeavesNoPartialRecording) {
  RecordingWriters writers;
  writers.make_encoder = [] {
    return AppResult<std::unique_ptr<audio_files::OpusFrameEncoder>>(
        std::unexpected(AppError::audio_encoding("Failed to create Opus encoder: invalid argument")));
  };
  const auto manager = make(std::move(writers));
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = previous;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto saved = manager.save_recording(tone(16000, 1000));
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(saved);
  for (const auto& entry : fs::recursive_directory_iterator(root)) EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(AudioStorage, RootThatIsAPlainFile) {
  fs::create_directories(root.parent_path());
  std::ofstream(root) << "not a folder";
  const auto manager = make();
  auto saved = manager.save_recording(tone(320, 20));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "File system error: Failed to create date directory: Not a directory (os error 20)");
}

TEST_F(AudioStorage, RootThatCannotBeCreated) {
  fs::create_directories(dir.path() / "data");
  std::ofstream(dir.path() / "data" / "blocker") << "x";
  auto manager = AudioStorageManager::create(dir.path() / "data" / "blocker" / "audio", clock);
  ASSERT_FALSE(manager);
  EXPECT_EQ(manager.error().message(), "File system error: Failed to create storage root: Not a directory (os error 20)");
}

TEST_F(AudioStorage, EmptyRecordingStillGetsItsFiles) {
  const auto manager = make();
  auto saved = manager.save_recording(AudioData{{}, 7, 16000});
  ASSERT_TRUE(saved);
  const auto pages = recordings_test::split_pages(read_bytes(*saved));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].header_type, 0x04);
  const std::string stem = (saved->parent_path() / saved->stem()).string();
  EXPECT_NE(fixtures::file_text(stem + ".json").find("\"original_duration_ms\": 7,"), std::string::npos);
}
