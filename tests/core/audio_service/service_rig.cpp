#include "service_rig.h"

#include <gtest/gtest.h>

#include "core/audio_service/capture_session.h"
#include "process_slots.h"

namespace velloran::core::testing {

using audio_service::AudioService;

ServiceRig::ServiceRig() {
  fixtures::restart_capture_session();
}

ServiceRig::~ServiceRig() {
  service.reset();
  fixtures::restart_capture_session();
}

std::shared_ptr<os::sim::SimInputDevice> ServiceRig::add_device(std::string name, std::uint32_t rate,
                                                                std::uint16_t channels, os::SampleFormat format) {
  return system.add_device(std::move(name), rate, channels, format);
}

float ServiceRig::speaker_volume() const {
  if (service) {
    EXPECT_TRUE(service->volume().wait_until_done(fixtures::kEventuallyLimit)) << "the volume never settled";
  }
  return system.endpoints->volume("speakers");
}

AudioService& ServiceRig::build() {
  auto parts = system.parts(data_dir(), clock);
  prepared = parts.recognition.prepared;
  auto created = AudioService::create(std::move(parts));
  EXPECT_TRUE(created.has_value());
  service = std::move(*created);
  EXPECT_TRUE(service->initialize(settings).has_value());
  return *service;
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

}  // namespace velloran::core::testing
