#include "service_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "core/audio_service/capture_session.h"
#include "core/whisper/whisper_library.h"
#include "whisper_model_fixture.h"

namespace velloran::core::testing {

ServiceRig::ServiceRig() {
  audio_service::reset_capture_session_for_tests();
  endpoints->add_endpoint("speakers", kSpeakerVolume);
  env->set("MARVOLEN_FORCE_CPU", "1");
  env->set("WHISPER_MODEL", fixtures::tiny_model_path().string());
  process->set_current_exe(temp.path() / "app" / "velloran");
  process->set_current_dir(temp.path() / "cwd");
  cpu->set_physical_cores(2);
  load_settings = [this]() -> AppResult<settings::AppSettings> { return settings; };
}

ServiceRig::~ServiceRig() {
  service.reset();
  audio_service::reset_capture_session_for_tests();
}

std::shared_ptr<os::sim::SimInputDevice> ServiceRig::add_device(std::string name, std::uint32_t rate,
                                                                std::uint16_t channels, os::SampleFormat format) {
  return host->add_device(std::move(name), os::StreamConfig{channels, rate, std::nullopt, format});
}

AudioService& ServiceRig::build() {
  whisper::RecognitionRuntime runtime;
  runtime.library = whisper::whisper_cpp_library();
  runtime.environment = env;
  runtime.cpu = cpu;
  runtime.locator = whisper::ModelLocator{env, process, [dir = data_dir()]() -> std::optional<std::filesystem::path> {
                                            return dir;
                                          }};
  auto created = AudioService::create(AudioServiceParts{
      .audio_host = host,
      .ducker = std::make_unique<platform::windows::AudioDucker>(endpoints, data_dir(), clock),
      .recognition = std::move(runtime),
      .load_settings = load_settings,
  });
  EXPECT_TRUE(created.has_value());
  service = std::move(*created);
  EXPECT_TRUE(service->initialize(settings).has_value());
  return *service;
}

std::vector<float> tone(std::size_t frames, std::uint32_t rate, std::uint16_t channels, float amplitude) {
  std::vector<float> samples;
  samples.reserve(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    float value = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * static_cast<float>(i) /
                                       static_cast<float>(rate));
    samples.insert(samples.end(), channels, value);
  }
  return samples;
}

whisper::TranscriptionResult await_result(AudioService& service, std::chrono::seconds limit) {
  auto receiver = service.take_transcription_receiver();
  if (!receiver) {
    ADD_FAILURE() << "no pending result";
    return std::unexpected(std::string("no pending result"));
  }
  auto result = receiver->recv_timeout(limit);
  if (!result) {
    ADD_FAILURE() << "no result in time";
    return std::unexpected(std::string("no result in time"));
  }
  return *result;
}

bool logged_with_prefix(log::CaptureSink& sink, log::Level level, std::string_view prefix) {
  for (const auto& message : sink.messages(level))
    if (message.starts_with(prefix)) return true;
  return false;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace velloran::core::testing
