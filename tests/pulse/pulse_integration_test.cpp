// Against a real PulseAudio server that the test starts for itself.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "audio_service_access.h"
#include "core/system_audio_service.h"
#include "eventually.h"
#include "machine_skip.h"
#include "managers/audio.h"
#include "managers/capture_mode.h"
#include "managers/input_device.h"
#include "os/linux/pulse_audio_host.h"
#include "os/linux/pulse_endpoint_volume.h"
#include "platform/windows/audio_mute.h"
#include "pulse_daemon.h"
#include "support/expected.h"
#include "temp_dir.h"
#include "whisper_model_fixture.h"
#include "whole_file_bytes.h"

using namespace velloran;
using fixtures::PulseDaemon;
namespace fs = std::filesystem;

namespace {

// One step of the server's volume scale.
constexpr float kVolumeStep = 1.0f / 65536;

class PulseServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = PulseDaemon::start();
    if (started)
      daemon_ = std::move(*started);
    else
      failure_ = started.error();
  }
  static void TearDownTestSuite() { daemon_.reset(); }
  void SetUp() override {
    if (!daemon_) return fixtures::skip_on_this_machine("the PulseAudio test server could not start: " + failure_);
  }

  std::shared_ptr<os::AudioHost> host() const { return std::make_shared<os::linux_os::PulseAudioHost>(daemon_->server()); }
  std::shared_ptr<os::EndpointVolume> endpoints() const {
    return std::make_shared<os::linux_os::PulseEndpointVolume>(daemon_->server());
  }
  float sink_volume() const {
    return (*(*endpoints()->create_enumerator())->default_render_endpoint())->master_volume().value_or(-1.0f);
  }

  static inline std::unique_ptr<PulseDaemon> daemon_;
  static inline std::string failure_;
};

}  // namespace

TEST_F(PulseServer, ListsThePipeSourceAsTheOnlyMicrophone) {
  auto listed = managers::AudioManager::create(host())->list_input_devices();
  ASSERT_TRUE(listed) << listed.error().message();
  // The null sink's monitor is a source too, but it carries playback, not a microphone.
  EXPECT_EQ(*listed, (std::vector<managers::AudioDeviceInfo>{{PulseDaemon::kMicrophoneDescription, true}}));
}

namespace {

// One second of a ramp without zeros, so it stands out from any silence the source adds.
std::vector<std::int16_t> microphone_ramp() {
  std::vector<std::int16_t> ramp(PulseDaemon::kMicrophoneRate);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(static_cast<int>(i % 300) * 100 - 14950);
  return ramp;
}

// Opens a stream on the test microphone the way a recording does, writes the ramp into the
// microphone and returns what the stream delivered, less silence.
Expected<std::vector<std::int16_t>, std::string> capture_ramp(os::AudioHost& host, const PulseDaemon& daemon) {
  auto device = managers::resolve_input_device(host, std::string(" velloran-test-MICROPHONE "));
  if (!device) return std::unexpected(device.error().message());
  auto default_config = (*device)->default_input_config();
  if (!default_config) return std::unexpected(default_config.error().message);
  auto mode = managers::choose_capture_mode(**device, *default_config);
  if (mode.reason != "native-16k" || mode.config != os::StreamConfig{1, 16000, std::nullopt, os::SampleFormat::I16})
    return std::unexpected("unexpected capture mode " + std::string(mode.reason));

  const auto written = microphone_ramp();
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::int16_t> captured;
  std::vector<std::string> errors;
  auto stream = (*device)->build_input_stream(
      {mode.config.channels, mode.config.sample_rate, std::nullopt},
      os::InputCallback<std::int16_t>([&](std::span<const std::int16_t> samples, const os::InputCallbackInfo&) {
        std::lock_guard lock(mutex);
        for (auto s : samples)
          if (s != 0) captured.push_back(s);
        arrived.notify_all();
      }),
      [&](const os::AudioHostError& error) {
        std::lock_guard lock(mutex);
        errors.push_back(error.message);
      });
  if (!stream) return std::unexpected(stream.error().message);
  if (auto played = (*stream)->play(); !played) return std::unexpected(played.error().message);

  int fifo = ::open(daemon.microphone_fifo().c_str(), O_WRONLY | O_CLOEXEC);
  if (fifo < 0) return std::unexpected(std::string("cannot open the microphone pipe"));
  const auto bytes = written.size() * sizeof(std::int16_t);
  const bool all_written = ::write(fifo, written.data(), bytes) == static_cast<ssize_t>(bytes);
  ::close(fifo);
  if (!all_written) return std::unexpected(std::string("cannot write into the microphone pipe"));
  {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return captured.size() >= written.size(); });
  }
  stream->reset();  // no callback of the stream runs after this
  if (!errors.empty()) return std::unexpected("stream error: " + errors.front());
  return captured;
}

}  // namespace

TEST_F(PulseServer, CapturesWhatIsWrittenIntoTheMicrophone) {
  auto server = host();
  // The second recording reuses what the first one leaves behind.
  for (int recording = 0; recording < 2; ++recording) {
    auto captured = capture_ramp(*server, *daemon_);
    ASSERT_TRUE(captured) << captured.error();
    EXPECT_EQ(*captured, microphone_ramp());
  }
}

TEST_F(PulseServer, DucksAndRestoresTheDefaultSink) {
  auto volume = endpoints();
  {
    auto sink = (*volume->create_enumerator())->default_render_endpoint();
    ASSERT_TRUE(sink) << sink.error().message;
    EXPECT_EQ((*sink)->id(), PulseDaemon::kSinkName);
    ASSERT_TRUE((*sink)->set_master_volume(0.6f));
    ASSERT_TRUE((*sink)->set_mute(false));
  }
  EXPECT_NEAR(sink_volume(), 0.6f, kVolumeStep);

  fixtures::TempDir data("pulse-ducker");
  platform::windows::AudioDucker ducker(volume, data.path(), support::SystemClock::instance());
  ducker.duck();
  ASSERT_TRUE(ducker.is_ducked());
  EXPECT_NEAR(sink_volume(), 0.06f, kVolumeStep);
  const std::string journal = fixtures::file_text(data.path() / "audio_mute_recovery.json");
  auto snapshot = platform::windows::parse_recovery_snapshot(journal);
  ASSERT_TRUE(snapshot) << journal;
  EXPECT_EQ(snapshot->endpoint_id, PulseDaemon::kSinkName);
  EXPECT_NEAR(snapshot->previous_volume, 0.6f, kVolumeStep);

  ducker.restore();
  EXPECT_FALSE(ducker.is_ducked());
  EXPECT_NEAR(sink_volume(), 0.6f, kVolumeStep);
  EXPECT_FALSE(fs::exists(data.path() / "audio_mute_recovery.json"));

  // A journal left by a crashed run, on a sink that another program muted since.
  std::ofstream(data.path() / "audio_mute_recovery.json")
      << platform::windows::serialize_recovery_snapshot({PulseDaemon::kSinkName, 0.8f, false});
  ASSERT_TRUE((*(*volume->create_enumerator())->default_render_endpoint())->set_mute(true));
  ducker.startup_recovery();
  EXPECT_NEAR(sink_volume(), 0.8f, kVolumeStep);
  EXPECT_FALSE(*(*(*volume->create_enumerator())->default_render_endpoint())->is_muted());
  EXPECT_FALSE(fs::exists(data.path() / "audio_mute_recovery.json"));
}

// The volume keeps one connection from dictation to dictation; a restarted server gets a new one.
TEST(PulseServerRestart, VolumeChangesReachTheServerAgainAfterItRestarts) {
  auto daemon = PulseDaemon::start();
  if (!daemon) return fixtures::skip_on_this_machine("the PulseAudio test server could not start: " + daemon.error());
  os::linux_os::PulseEndpointVolume volume((*daemon)->server());
  auto set_and_read = [&](float scalar) -> Expected<float, std::string> {
    auto enumerator = volume.create_enumerator();
    if (!enumerator) return std::unexpected(enumerator.error().message);
    auto sink = (*enumerator)->default_render_endpoint();
    if (!sink) return std::unexpected(sink.error().message);
    if (auto set = (*sink)->set_master_volume(scalar); !set) return std::unexpected(set.error().message);
    auto read = (*sink)->master_volume();
    if (!read) return std::unexpected(read.error().message);
    return *read;
  };
  ASSERT_EQ(set_and_read(0.5f).value_or(-1.0f), 0.5f);
  ASSERT_TRUE((*daemon)->restart());
  auto after = set_and_read(0.7f);
  ASSERT_TRUE(after) << after.error();
  EXPECT_NEAR(*after, 0.7f, kVolumeStep);
}

// The capture keeps its connection from recording to recording; a restarted server gets a new one.
TEST(PulseServerRestart, TheMicrophoneRecordsAgainAfterItRestarts) {
  auto daemon = PulseDaemon::start();
  if (!daemon) return fixtures::skip_on_this_machine("the PulseAudio test server could not start: " + daemon.error());
  os::linux_os::PulseAudioHost host((*daemon)->server());
  auto before = capture_ramp(host, **daemon);
  ASSERT_TRUE(before) << before.error();
  ASSERT_TRUE((*daemon)->restart());
  auto after = capture_ramp(host, **daemon);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, microphone_ramp());
}

// The audio service as the program builds it, reaching this server through the environment.
TEST_F(PulseServer, TheSystemAudioServiceRecordsTheMicrophoneAndRestoresTheSink) {
  fixtures::TempDir data("pulse-system-service");
  struct ScopedVariable {
    ScopedVariable(const char* name, const std::string& value) : name(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(name); }
    const char* name;
  };
  ScopedVariable server("PULSE_SERVER", daemon_->server());
  ScopedVariable folder("MARVOLEN_APP_DATA_DIR", data.path().string());
  ScopedVariable cpu("MARVOLEN_FORCE_CPU", "1");
  ScopedVariable model("WHISPER_MODEL", fixtures::tiny_model_path().string());
  ASSERT_TRUE((*(*endpoints()->create_enumerator())->default_render_endpoint())->set_master_volume(0.5f));

  auto service = core::make_system_audio_service(core::system_environment());
  ASSERT_TRUE(service) << service.error().message();
  settings::AppSettings settings;
  settings.selected_microphone = PulseDaemon::kMicrophoneDescription;
  ASSERT_TRUE((*service)->initialize(settings));
  ASSERT_TRUE((*service)->start_recording());
  // lowered while recording
  EXPECT_TRUE(fixtures::eventually([&] { return std::abs(sink_volume() - 0.05f) <= kVolumeStep; },
                                   fixtures::slow::kSoundServer))
      << sink_volume();

  std::vector<std::int16_t> tone(PulseDaemon::kMicrophoneRate);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<std::int16_t>(9000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / 16000));
  int fifo = ::open(daemon_->microphone_fifo().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const auto bytes = tone.size() * sizeof(std::int16_t);
  ASSERT_EQ(::write(fifo, tone.data(), bytes), static_cast<ssize_t>(bytes));
  ::close(fifo);
  const auto& buffer = fixtures::AudioServiceAccess::capture_buffer(**service);
  EXPECT_TRUE(fixtures::eventually([&] { return buffer->lock_ignoring_poison()->size() >= tone.size(); },
                                   fixtures::slow::kSoundServer));

  ASSERT_TRUE((*service)->stop_recording());
  EXPECT_TRUE(fixtures::eventually([&] { return std::abs(sink_volume() - 0.5f) <= kVolumeStep; },
                                   fixtures::slow::kSoundServer))
      << sink_volume();
  EXPECT_GE(fixtures::AudioServiceAccess::last_recording(**service)->size(), tone.size());
  auto receiver = (*service)->take_transcription_receiver();
  ASSERT_TRUE(receiver);
  auto result = receiver->recv_timeout(std::chrono::seconds(120));
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->has_value()) << result->error();
  EXPECT_TRUE(fs::exists(data.path() / "diagnostics" / "backend-runtime-status.json"));
}
