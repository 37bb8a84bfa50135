// A minute of 48 kHz stereo float audio through the stop pipeline, in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "channel_access.h"
#include "core/audio_service/audio_service.h"
#include "core/audio_service/capture_callback.h"
#include "core/audio_service/capture_session.h"
#include "core/audio_service/resample.h"
#include "core/audio_service/silence_gate.h"
#include "manual_clock.h"
#include "os/sim/sim_audio_host.h"
#include "os/sim/sim_cpu_topology.h"
#include "os/sim/sim_desktop.h"
#include "os/sim/sim_endpoint_volume.h"
#include "support/log.h"
#include "support/recognition_audio.h"

namespace {

using namespace velloran;
using namespace velloran::core;
using namespace velloran::core::audio_service;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 60 * kRate;
constexpr std::size_t kBufferFrames = 480;  // what a sound system hands over every 10 ms

std::vector<float> stereo_speech_like() {
  std::vector<float> samples(kFrames * 2);
  for (std::size_t i = 0; i < kFrames; ++i) {
    float t = static_cast<float>(i) / kRate;
    float value = 0.2f * std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * t) *
                  (0.5f + 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 3.0f * t));
    samples[2 * i] = value;
    samples[2 * i + 1] = 0.8f * value;
  }
  return samples;
}

const std::vector<float>& audio() {
  static const std::vector<float> samples = stereo_speech_like();
  return samples;
}

// What the capture callback does for the minute, in buffers as the sound system delivers them.
std::vector<float> down_mix(const std::vector<float>& stereo) {
  auto buffer = std::make_shared<audio_service::CaptureBuffer>();
  auto rate = std::make_shared<audio_service::SampleRateSlot>();
  audio_service::active_capture_id = 1;
  auto state = audio_service::make_capture_callback_state(buffer, rate, 1, 2, kRate);
  buffer->lock().value()->reserve(kFrames);
  std::span<const float> all(stereo);
  for (std::size_t at = 0; at < all.size(); at += 2 * kBufferFrames)
    audio_service::on_input_samples(state, all.subspan(at, std::min(2 * kBufferFrames, all.size() - at)));
  return std::move(**buffer->lock());
}

// The floor for comparison: one pass of dependent float additions over the minute's frames, which
// the level window and the gate each do in their specified order.
void BM_ReferenceSequentialPass(benchmark::State& state) {
  auto mono = down_mix(audio());
  for (auto _ : state) {
    float sum = 0.0f;
    for (float sample : mono) sum += sample * sample;
    benchmark::DoNotOptimize(sum);
  }
}

void BM_DownMixInCallbacks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(down_mix(audio()));
}

void BM_ResampleAndGate(benchmark::State& state) {
  auto mono = down_mix(audio());
  for (auto _ : state) {
    auto resampled = audio_service::resample_to_16k(mono, kRate);
    benchmark::DoNotOptimize(audio_service::max_window_rms(resampled));
  }
}

void BM_DownMixResampleAndGate(benchmark::State& state) {
  for (auto _ : state) {
    auto resampled = audio_service::resample_to_16k(down_mix(audio()), kRate);
    benchmark::DoNotOptimize(audio_service::max_window_rms(resampled));
  }
}

// stop_recording itself on the simulated sound system: closing the stream, taking the buffer,
// resampling, the copy kept for the history and the gate (the recording is quiet enough to be
// gated, so no recognition runs).
void BM_StopRecording(benchmark::State& state) {
  log::set_max_level(log::Level::Warn);
  auto host = std::make_shared<os::sim::SimAudioHost>();
  auto device = host->add_device("Bench Mic", os::StreamConfig{2, kRate, std::nullopt, os::SampleFormat::F32});
  auto endpoints = std::make_shared<os::sim::SimEndpointVolume>();
  endpoints->add_endpoint("speakers");
  fixtures::ManualClock clock;
  whisper::RecognitionRuntime runtime;
  runtime.environment = std::make_shared<os::sim::SimEnvironment>();
  runtime.cpu = std::make_shared<os::sim::SimCpuTopology>();
  auto service = AudioService::create({.audio_host = host,
                                       .ducker = std::make_unique<platform::windows::AudioDucker>(
                                           endpoints, std::nullopt, clock),
                                       .recognition = runtime})
                     .value();
  settings::AppSettings settings;
  settings.mute_while_recording = false;
  settings.silence_gate_level = 100.0f;
  (void)service->initialize(settings);
  std::vector<float> quiet(audio().size());
  for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = audio()[i] * 0.05f;

  for (auto _ : state) {
    (void)service->start_recording();
    for (std::size_t at = 0; at < quiet.size(); at += 2 * kRate)
      device->push_buffer(std::vector<float>(quiet.begin() + at, quiet.begin() + std::min(quiet.size(), at + 2 * kRate)));
    device->wait_until_delivered(std::chrono::seconds(60));
    auto started = std::chrono::steady_clock::now();
    (void)service->stop_recording();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    auto receiver = service->take_transcription_receiver();
    if (!receiver || fixtures::ChannelAccess::try_recv(*receiver).value() != whisper::TranscriptionResult(std::string(support::kBlankAudioMarker)))
      state.SkipWithError("the minute was not gated");
  }
}

}  // namespace

BENCHMARK(BM_ReferenceSequentialPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownMixInCallbacks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResampleAndGate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownMixResampleAndGate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StopRecording)->UseManualTime()->Unit(benchmark::kMicrosecond);
