#include "core/audio_service/audio_service.h"

#include <fmt/format.h>

#include <utility>

#include "core/audio_service/capture_session.h"
#include "core/audio_service/level_meter.h"
#include "core/log_targets.h"
#include "core/ui_callback.h"
#include "managers/capture_mode.h"
#include "managers/device_names.h"
#include "managers/input_device.h"
#include "settings/settings_fields.h"
#include "support/log.h"
#include "support/option_text.h"
#include "support/utf8.h"

namespace velloran::core::audio_service {

namespace {

constexpr std::string_view kTarget = kAudioServiceLogTarget;

}  // namespace

Expected<std::unique_ptr<AudioService>, ServiceError> AudioService::create(AudioServiceParts parts) {
  log::debug(kTarget, "Initializing AudioService (dry_run: {})", false);
  std::unique_ptr<AudioService> service(new AudioService(std::move(parts)));
  log::info(kTarget, "AudioService initialized (Whisper model will be lazy-loaded on first use)");
  return service;
}

AudioService::AudioService(AudioServiceParts parts)
    : host_(std::move(parts.audio_host)),
      recognition_(std::move(parts.recognition)),
      capture_buffer_(std::make_shared<audio_service::CaptureBuffer>()),
      capture_sample_rate_(std::make_shared<audio_service::SampleRateSlot>()),
      whisper_context_slot_(whisper::make_whisper_context_slot()),
      model_changed_(whisper::make_model_changed_flag()),
      volume_(std::move(parts.ducker)) {
  // Before initialize: what a file without these keys reads, so mute_while_recording is off.
  const auto unread = settings::missing_key_record(false);
  copy_recording_settings(unread);
  selected_model_ = unread.selected_model;
}

// Dropping the stream stops capture and waits for the capture thread.
AudioService::~AudioService() {
  std::unique_lock lock(transcriptions_->mutex);
  transcriptions_->ended.wait(lock, [&] { return transcriptions_->running == 0; });
}

AppResult<void> AudioService::initialize(const settings::AppSettings& settings) {
  log::info(kTarget, "AudioService: Initializing with mute_while_recording={}", settings.mute_while_recording);
  copy_recording_settings(settings);
  log::debug(kTarget, "AudioService: Running crash recovery unmute check");
  volume_.recover();
  selected_model_ = settings.selected_model;
  model_path_ = settings.model_path;
  selected_microphone_ = settings.selected_microphone;
  custom_words_ = settings.custom_words;
  return {};
}

// The copies that simply take effect at the next start or stop.
void AudioService::copy_recording_settings(const settings::AppSettings& settings) {
  mute_while_recording_ = settings.mute_while_recording;
  silence_gate_level_ = settings.silence_gate_level;
  language_ = settings.selected_language;
  whisper_no_timestamps_ = settings.whisper_no_timestamps;
  whisper_metal_flash_attn_ = settings.whisper_metal_flash_attn;
  cpu_only_ = settings.hardware_acceleration_mode == settings::HardwareAccelerationMode::CpuOnly;
}

AppResult<void> AudioService::start() {
  log::info(kTarget, "AudioService: Service started (ready for recording)");
  return {};
}

AppResult<void> AudioService::stop() {
  if (auto stopped = stop_recording(); !stopped)
    return std::unexpected(AppError::platform(fmt::format("Failed to stop recording: {}", stopped.error().message())));
  return {};
}

AppResult<void> AudioService::update_config(const settings::AppSettings& settings) {
  log::info(kTarget, "AudioService: Settings changed, updating mute_while_recording to {}",
            settings.mute_while_recording);
  copy_recording_settings(settings);
  auto previous_microphone = std::exchange(selected_microphone_, settings.selected_microphone);
  custom_words_ = settings.custom_words;

  if (previous_microphone != selected_microphone_) {
    bool restart = recording_active_;
    log::info(kTarget,
              "AudioService: selected microphone changed from {} to {} (recording_active={}, restart_stream={})",
              support::log_value(support::option_text(previous_microphone)), support::log_value(support::option_text(selected_microphone_)), recording_active_, restart);
    if (!restart) {
      invalidate_capture_id(" (mic switch)");
      clear_level_session();
    } else {
      invalidate_capture_id(" (mic switch/restart)");
      stream_.reset();
      recording_active_ = false;
      clear_level_session();
      bool restored = restore_if_ducked();
      if (auto started = start_recording(); !started) {
        if (restored) volume_.recover();
        return std::unexpected(AppError::platform(
            fmt::format("Failed to switch microphone while recording: {}", started.error().message())));
      }
    }
  }

  if (settings.selected_model != selected_model_) {
    selected_model_ = settings.selected_model;
    model_path_ = settings.model_path;
    model_changed_->exchange(true);
  } else if (settings.model_path != model_path_) {
    model_path_ = settings.model_path;
    model_changed_->exchange(true);
  }
  return {};
}

Expected<void, ServiceError> AudioService::start_recording() {
  clear_level_session();
  capture_id_.reset();
  // A recording still open is closed; its samples go with the buffer reset below.
  stream_.reset();
  if (auto buffer = capture_buffer_->lock()) (*buffer)->clear();
  if (auto rate = capture_sample_rate_->lock()) (*rate)->reset();

  auto opened = open_capture_stream();
  if (!opened) {
    audio_service::active_capture_id = 0;
    capture_id_.reset();
    return forward_error(std::move(opened));
  }
  stream_ = std::move(opened->stream);
  recording_active_ = true;
  duck_unless_loopback(opened->device_name);
  log::info(kTarget, "AudioService: Recording started");
  prepare_inference_state();
  return {};
}

Expected<AudioService::OpenedStream, ServiceError> AudioService::open_capture_stream() {
  auto device = managers::resolve_input_device(*host_, selected_microphone_);
  if (!device) return forward_error(std::move(device));
  OpenedStream opened;
  if (auto name = (*device)->name()) opened.device_name = std::move(*name);

  auto default_config = (*device)->default_input_config();
  if (!default_config)
    return std::unexpected(
        ServiceError::audio(fmt::format("failed default input config: {}", default_config.error().message)));
  auto mode = managers::choose_capture_mode(**device, *default_config);
  const os::StreamConfig& config = mode.config;
  log::debug(kTarget, "AudioService: capture config selected (reason={}, sample_format={}, sample_rate={}, channels={})",
             mode.reason, os::sample_format_name(config.sample_format), config.sample_rate, config.channels);
  if (auto channels = capture_channels_.lock()) **channels = config.channels;

  std::uint64_t id = audio_service::take_next_capture_id();
  audio_service::active_capture_id = id;
  capture_id_ = id;
  log::debug(kTarget, "mic-level-session: begin id={}", id);

  auto callback = audio_service::make_data_callback(
      config.sample_format, audio_service::make_capture_callback_state(capture_buffer_, capture_sample_rate_, id,
                                                                        config.channels, config.sample_rate));
  if (!callback) return forward_error(std::move(callback));

  auto stream = (*device)->build_input_stream({config.channels, config.sample_rate, std::nullopt},
                                              std::move(*callback), audio_service::on_stream_error);
  if (!stream) return std::unexpected(ServiceError::audio(stream.error().message));
  if (auto played = (*stream)->play(); !played)
    return std::unexpected(ServiceError::audio(fmt::format("stream play error: {}", played.error().message)));
  opened.stream = std::move(*stream);
  return opened;
}

// Lowering playback while recording system audio would lower what is being recorded.
void AudioService::duck_unless_loopback(const std::optional<std::string>& device_name) {
  if (!mute_while_recording_) return;
  if (managers::is_loopback_device_name(device_name)) {
    log::info(kTarget, "AudioService: Skipping system mute for loopback-style input device '{}'",
              support::log_value(device_name.value_or("unknown")));
    return;
  }
  log::info(kTarget, "AudioService: Applying system mute after stream startup");
  volume_.duck();
}

Expected<void, ServiceError> AudioService::cancel_recording() {
  stream_.reset();
  recording_active_ = false;
  capture_id_.reset();
  audio_service::active_capture_id = 0;
  restore_if_ducked();
  {
    auto buffer = capture_buffer_->lock();
    if (!buffer)
      return std::unexpected(
          ServiceError::audio(fmt::format("Failed to acquire captured buffer lock: {}", buffer.error().message())));
    (*buffer)->clear();
  }
  transcription_receiver_.reset();
  last_recording_.reset();
  whisper::spawn_prepared_state_discard(recognition_, count_recognition_task());
  log::info(kTarget, "AudioService: Recording cancelled without transcription");
  return {};
}

std::optional<TranscriptionReceiver> AudioService::take_transcription_receiver() {
  return std::exchange(transcription_receiver_, std::nullopt);
}

void AudioService::invalidate_capture_id(std::string_view suffix) {
  auto id = std::exchange(capture_id_, std::nullopt);
  if (id)
    log::debug(kTarget, "mic-level-session: invalidate id={}{}", *id, suffix);
  else
    log::debug(kTarget, "mic-level-session: invalidate id=<none>{}", suffix);
}

void AudioService::clear_level_session() {
  audio_service::active_capture_id = 0;
  audio_service::current_mic_level_milli = 0;
  report_audio_level(0.0f);
}

bool AudioService::restore_if_ducked() {
  if (!volume_.lowered()) return false;
  volume_.restore();
  return true;
}

}  // namespace velloran::core::audio_service
