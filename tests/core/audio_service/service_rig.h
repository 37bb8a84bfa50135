#pragma once
// An audio service on the simulated sound system and playback endpoints, with the real
// recognition library on the generated tiny model, loaded on the CPU.

#include <chrono>
#include <memory>
#include <vector>

#include "core/audio_service/audio_service.h"
#include "core/whisper/prepared_state.h"
#include "eventually.h"
#include "level_recorder.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "sim_audio_system.h"
#include "support/log.h"
#include "temp_dir.h"

namespace velloran::core::testing {

using fixtures::kSpeakerVolume;
using fixtures::tone;

struct ServiceRig {
  ServiceRig();
  ~ServiceRig();

  // A device that offers exactly this format.
  std::shared_ptr<os::sim::SimInputDevice> add_device(std::string name, std::uint32_t rate, std::uint16_t channels = 1,
                                                      os::SampleFormat format = os::SampleFormat::F32);
  // Builds and initializes the service with `settings`.
  audio_service::AudioService& build();
  std::filesystem::path data_dir() const { return temp.path() / "data"; }
  // The speakers' volume once the volume changes the service asked for so far have run.
  float speaker_volume() const;

  LevelRecorder levels;  // first, so it goes last
  fixtures::TempDir temp{"audio_service"};
  fixtures::SimAudioSystem system{temp.path()};
  fixtures::ManualClock clock;
  settings::AppSettings settings;
  std::unique_ptr<audio_service::AudioService> service;
  // The state the service's recordings have made ahead for their transcriptions.
  std::shared_ptr<whisper::PreparedState> prepared;
};

// Waits for the result of the last stop; fails the test when none arrives in time.
whisper::TranscriptionResult await_result(audio_service::AudioService& service,
                                          std::chrono::seconds limit = std::chrono::seconds(120));

using fixtures::eventually;

}  // namespace velloran::core::testing
