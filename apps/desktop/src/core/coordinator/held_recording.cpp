#include "core/coordinator/held_recording.h"

#include "support/recognition_audio.h"

namespace velloran::core::coordinator {

HeldRecording::~HeldRecording() {
  if (held_) managers::FailsafeManager::drop_held(*held_);
}

void HeldRecording::write(std::span<const float> samples) {
  auto held = ring_->hold(samples, support::kRecognitionSampleRate);
  if (!held) return;  // logged; keeping the dictation then writes its slot from the samples
  std::lock_guard lock(mutex_);
  held_ = std::move(*held);
}

AppResult<void> HeldRecording::save_recording(const managers::audio_files::AudioData& audio) {
  std::unique_lock lock(mutex_);
  if (auto held = std::exchange(held_, std::nullopt)) {
    lock.unlock();
    if (ring_->keep_held(*held, audio.duration_ms)) return {};
    managers::FailsafeManager::drop_held(*held);
  } else {
    lock.unlock();
  }
  return ring_->save_recording(audio);
}

std::function<void(std::span<const float>)> HeldRecording::writer(const std::shared_ptr<HeldRecording>& held) {
  return [weak = std::weak_ptr<HeldRecording>(held)](std::span<const float> samples) {
    if (auto recording = weak.lock()) recording->write(samples);
  };
}

}  // namespace velloran::core::coordinator
