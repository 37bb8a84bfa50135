#include "os/sim/sim_audio_host.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace velloran;
using os::SampleFormat;

// What the capture code relies on: buffers arrive in order on another thread, errors reach the
// error callback, and nothing is called once the stream is gone.
TEST(SimAudioHost, StreamsDeliverQueuedBuffersOnTheirOwnThread) {
  os::sim::SimAudioHost host;
  auto device = host.add_device("Mic", {1, 16000, std::nullopt, SampleFormat::I16});
  std::mutex mutex;
  std::vector<std::int16_t> received;
  std::vector<std::string> errors;
  std::vector<std::chrono::nanoseconds> positions;
  std::thread::id callback_thread;

  auto stream = device->build_input_stream(
      {1, 16000, std::nullopt},
      os::InputCallback<std::int16_t>([&](std::span<const std::int16_t> samples, const os::InputCallbackInfo& info) {
        std::lock_guard lock(mutex);
        received.insert(received.end(), samples.begin(), samples.end());
        positions.push_back(info.stream_position);
        callback_thread = std::this_thread::get_id();
      }),
      [&](const os::AudioHostError& error) {
        std::lock_guard lock(mutex);
        errors.push_back(error.message);
      });
  ASSERT_TRUE(stream);
  device->push_buffer(std::vector<std::int16_t>(16, 1));
  device->push_stream_error("overrun");
  device->push_buffer(std::vector<float>{0.5f});
  device->push_buffer(std::vector<std::int16_t>{2, 3});
  EXPECT_FALSE(device->wait_until_delivered(std::chrono::milliseconds(20)));  // nothing flows before play

  ASSERT_TRUE((*stream)->play());
  ASSERT_TRUE(device->wait_until_delivered());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(received.size(), 18u);
    EXPECT_EQ(received.back(), 3);
    EXPECT_EQ(positions, (std::vector<std::chrono::nanoseconds>{std::chrono::nanoseconds(0), std::chrono::microseconds(1000)}));
    EXPECT_EQ(errors, (std::vector<std::string>{"overrun", "sim buffer of F32 samples for a stream of I16 samples"}));
    EXPECT_NE(callback_thread, std::this_thread::get_id());
  }
  EXPECT_EQ(device->open_streams(), 1u);
  stream->reset();
  EXPECT_EQ(device->open_streams(), 0u);
  device->push_buffer(std::vector<std::int16_t>{9});
  std::lock_guard lock(mutex);
  EXPECT_EQ(received.size(), 18u);
  EXPECT_TRUE(device->streams().front().played);
}
