#pragma once
// The audio of one dictation held on disk while it is recognised, so that an engine that ends
// the process, or a kill, still leaves it for the next start. Written on the recognition thread,
// never on the event loop. Kept into the failsafe ring only when the dictation is kept; a
// dictation cancelled or found blank lets go of it and the file goes with the last holder.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "core/coordinator/persistence_job.h"
#include "managers/failsafe.h"

namespace velloran::core::coordinator {

class HeldRecording final : public FailsafeSink {
 public:
  explicit HeldRecording(std::shared_ptr<managers::FailsafeManager> ring) : ring_(std::move(ring)) {}
  ~HeldRecording() override;
  HeldRecording(const HeldRecording&) = delete;
  HeldRecording& operator=(const HeldRecording&) = delete;

  // 16 kHz mono, before the engine runs.
  void write(std::span<const float> samples);
  // Keeps the dictation: the held file becomes the next slot; without one the audio is written.
  AppResult<void> save_recording(const managers::audio_files::AudioData& audio) override;

  // What the recognition thread runs first; it holds the recording only while it writes, so a
  // dictation let go of meanwhile leaves nothing behind.
  static std::function<void(std::span<const float>)> writer(const std::shared_ptr<HeldRecording>& held);

 private:
  std::shared_ptr<managers::FailsafeManager> ring_;
  std::mutex mutex_;
  std::optional<std::filesystem::path> held_;
};

}  // namespace velloran::core::coordinator
