#pragma once
// The registered service that records the microphone for each dictation and turns each stopped
// recording into a pending recognition result. The coordinator calls every operation with
// exclusive access, under its own lock; the service's own locks guard only what it shares with
// the capture callbacks (the buffer, the rate, the channel count) and the recognition threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/audio_service/capture_callback.h"
#include "bus/service.h"
#include "core/whisper/runtime.h"
#include "core/whisper/transcription.h"
#include "core/whisper/whisper_context.h"
#include "errors.h"
#include "os/audio_host.h"
#include "platform/windows/audio_mute.h"
#include "platform/windows/ducking_worker.h"
#include "settings/app_settings.h"
#include "support/channel.h"
#include "support/guarded.h"

namespace velloran::fixtures {
struct AudioServiceAccess;
}  // namespace velloran::fixtures

namespace velloran::core::audio_service {

using TranscriptionReceiver = support::Channel<whisper::TranscriptionResult>::Receiver;

// What the service is built from; the host, the ducker and the recognition runtime's handles
// may not be null.
struct AudioServiceParts {
  std::shared_ptr<os::AudioHost> audio_host;
  std::unique_ptr<platform::windows::AudioDucker> ducker;
  whisper::RecognitionRuntime recognition;
};

class AudioService final : public bus::Service {
 public:
  // Loads no model and opens no device.
  static Expected<std::unique_ptr<AudioService>, ServiceError> create(AudioServiceParts parts);
  // Waits for the transcription threads it started.
  ~AudioService() override;
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  std::string_view name() const override { return "AudioService"; }
  // Copies the settings and has a ducking left by a crash undone; always succeeds.
  AppResult<void> initialize(const settings::AppSettings& settings) override;
  AppResult<void> start() override;
  AppResult<void> stop() override;
  // Restarts the stream on a microphone change while recording; a model change makes the next
  // transcription reload.
  AppResult<void> update_config(const settings::AppSettings& settings) override;
  bool is_running() const override { return recording_active_; }

  // Opens the capture stream on the selected microphone, discarding any recording still open.
  Expected<void, ServiceError> start_recording();
  // Closes the capture and leaves one pending result in transcription_receiver: "" for a
  // recording under 0.2 s, "[BLANK_AUDIO]" for silence, else a transcription thread's answer.
  Expected<void, ServiceError> stop_recording();
  // Closes the capture and drops everything of the recording.
  Expected<void, ServiceError> cancel_recording();
  // Loads the model of the settings it was given (the coordinator's record), which the next
  // dictation uses, on a thread of its own ahead of that dictation.
  void start_model_warmup();

  // The pending result of the last stop, leaving none behind.
  std::optional<TranscriptionReceiver> take_transcription_receiver();
  // The samples of the last stop, moved out: the dictation keeps the one copy made at the stop.
  std::optional<std::vector<float>> take_last_recording() { return std::exchange(last_recording_, std::nullopt); }
  // Asked at the stop of a recording about to be recognised for what the recognition thread
  // runs on its samples first, so they are on disk even when recognition ends the process.
  using RecordingKeeper = std::function<whisper::BeforeRecognition()>;
  void keep_before_recognition(RecordingKeeper keeper) { keeper_ = std::move(keeper); }
  // At a shutdown: the engine still at work did not end the program (see ModelMarker::close).
  void close_model_marker() {
    if (recognition_.marker) recognition_.marker->close();
  }
  // The user chose a model: one held back after it ended the program is tried again.
  void release_model_hold() {
    if (recognition_.marker) recognition_.marker->release_hold();
  }

  // The id whose levels are reported now; none while idle.
  std::optional<std::uint64_t> capture_id() const { return capture_id_; }
  const whisper::ModelChangedFlag& model_changed() const { return model_changed_; }
  // The system volume's changes, queued behind those of earlier recordings. The coordinator's
  // safeguards queue the ducker's recovery after every stop and cancel; its shutdown waits for
  // the restore.
  platform::windows::DuckingWorker& volume() { return volume_; }

 private:
  struct OpenedStream {
    std::unique_ptr<os::InputStream> stream;
    std::optional<std::string> device_name;
  };

  explicit AudioService(AudioServiceParts parts);
  void copy_recording_settings(const settings::AppSettings& settings);
  Expected<OpenedStream, ServiceError> open_capture_stream();
  void duck_unless_loopback(const std::optional<std::string>& device_name);
  // Takes capture_id and logs "mic-level-session: invalidate id=..." followed by the suffix.
  void invalidate_capture_id(std::string_view suffix);
  // No stream may report any more; the level reads 0.
  static void clear_level_session();
  bool restore_if_ducked();
  bool effective_flash_attn() const;
  bool effective_no_timestamps() const;
  void send_at_once(whisper::TranscriptionResult result);
  // Counts a task on the recognition worker; the returned call ends the count.
  std::function<void()> count_recognition_task();
  void prepare_inference_state();
  // The stopped capture's samples to the pending result: at once, or through recognition.
  Expected<void, ServiceError> hand_over_recording();
  void hand_to_transcription(std::vector<float> samples, whisper::BeforeRecognition before_recognition);

  std::shared_ptr<os::AudioHost> host_;
  whisper::RecognitionRuntime recognition_;

  std::optional<std::uint64_t> capture_id_;
  std::unique_ptr<os::InputStream> stream_;
  std::optional<TranscriptionReceiver> transcription_receiver_;
  // Copies of settings without an initializer here start as a settings file without their
  // keys reads (see the constructor); initialize then replaces them.
  std::string language_;
  std::vector<std::string> custom_words_;
  std::optional<std::vector<float>> last_recording_;
  RecordingKeeper keeper_;
  std::optional<std::string> model_path_;
  std::optional<std::string> selected_microphone_;
  std::shared_ptr<audio_service::CaptureBuffer> capture_buffer_;
  std::shared_ptr<audio_service::SampleRateSlot> capture_sample_rate_;
  support::Guarded<std::uint16_t> capture_channels_{1};
  whisper::WhisperContextSlot whisper_context_slot_;
  whisper::ModelChangedFlag model_changed_;
  platform::windows::DuckingWorker volume_;
  // Tests wait for the warm-up through it.
  friend struct fixtures::AudioServiceAccess;
  // Shared with the detached warm-up thread, which may outlive the service.
  struct WarmupState {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
  };
  std::shared_ptr<WarmupState> warmup_ = std::make_shared<WarmupState>();
  // Counts the recognition tasks still running; the service outlives every one of them.
  struct TranscriptionThreads {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
  };
  std::shared_ptr<TranscriptionThreads> transcriptions_ = std::make_shared<TranscriptionThreads>();
  float silence_gate_level_;
  bool recording_active_ = false;
  bool mute_while_recording_;
  settings::WhisperModel selected_model_;
  bool whisper_no_timestamps_;
  bool whisper_metal_flash_attn_;
  // hardware_acceleration_mode "cpu_only": recognition loads on the CPU only.
  bool cpu_only_;
};

}  // namespace velloran::core::audio_service
