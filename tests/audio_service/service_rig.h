#pragma once
// An audio service on the simulated sound system and playback endpoints, with the real
// recognition library on the generated tiny model, loaded on the CPU.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/audio_service.h"
#include "level_recorder.h"
#include "os/sim/sim_audio_host.h"
#include "os/sim/sim_cpu_topology.h"
#include "os/sim/sim_desktop.h"
#include "os/sim/sim_endpoint_volume.h"
#include "support/clock.h"
#include "support/log.h"
#include "temp_dir.h"

namespace velloran::core::testing {

inline constexpr float kSpeakerVolume = 0.8f;

struct ServiceRig {
  ServiceRig();
  ~ServiceRig();

  // A device that offers exactly this format.
  std::shared_ptr<os::sim::SimInputDevice> add_device(std::string name, std::uint32_t rate, std::uint16_t channels = 1,
                                                      os::SampleFormat format = os::SampleFormat::F32);
  // Builds and initializes the service with `settings`.
  AudioService& build();
  std::filesystem::path data_dir() const { return temp.path() / "data"; }
  float speaker_volume() const { return endpoints->volume("speakers"); }

  LevelRecorder levels;  // first, so it goes last
  fixtures::TempDir temp{"audio_service"};
  std::shared_ptr<os::sim::SimAudioHost> host = std::make_shared<os::sim::SimAudioHost>();
  std::shared_ptr<os::sim::SimEndpointVolume> endpoints = std::make_shared<os::sim::SimEndpointVolume>();
  support::ManualClock clock;
  std::shared_ptr<os::sim::SimEnvironment> env = std::make_shared<os::sim::SimEnvironment>();
  std::shared_ptr<os::sim::SimProcessInfo> process = std::make_shared<os::sim::SimProcessInfo>();
  std::shared_ptr<os::sim::SimCpuTopology> cpu = std::make_shared<os::sim::SimCpuTopology>();
  settings::AppSettings settings;
  std::function<AppResult<settings::AppSettings>()> load_settings;
  std::unique_ptr<AudioService> service;
};

// A sine of the amplitude at 440 Hz, the same on every channel.
std::vector<float> tone(std::size_t frames, std::uint32_t rate, std::uint16_t channels = 1, float amplitude = 0.3f);

// Waits for the result of the last stop; fails the test when none arrives in time.
whisper::TranscriptionResult await_result(AudioService& service,
                                          std::chrono::seconds limit = std::chrono::seconds(120));

// Some record at this level starts with the text (for lines that carry timings).
bool logged_with_prefix(log::CaptureSink& sink, log::Level level, std::string_view prefix);

// Polls until the condition holds or the limit passes; for threads the test cannot join.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120));

}  // namespace velloran::core::testing
