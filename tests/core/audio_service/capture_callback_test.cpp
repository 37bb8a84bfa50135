// One stream's data callbacks: conversion per format, the down-mix and its guard, the level.
#include "core/audio_service/capture_callback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/audio_service/capture_session.h"
#include "level_recorder.h"
#include "log_capture.h"
#include "poison.h"
#include "support/log.h"
#include "process_slots.h"

namespace velloran::core::audio_service {
namespace {

using core::testing::LevelRecorder;
using log::Level;

constexpr std::uint64_t kId = 7;

class CaptureCallback : public ::testing::Test {
 protected:
  CaptureCallback() {
    fixtures::restart_capture_session();
    active_capture_id = kId;
  }
  ~CaptureCallback() override { fixtures::restart_capture_session(); }

  CaptureCallbackState state(std::uint16_t channels, std::uint32_t rate = 16000) {
    return make_capture_callback_state(buffer, rate_slot, kId, channels, rate);
  }
  std::vector<float> captured() { return **buffer->lock(); }
  std::optional<std::uint32_t> published_rate() { return **rate_slot->lock(); }

  // A square wave of the amplitude: its RMS is the amplitude exactly.
  static std::vector<float> square(std::size_t frames, float amplitude) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = (i % 2 == 0) ? amplitude : -amplitude;
    return samples;
  }

  LevelRecorder recorder;
  std::shared_ptr<CaptureBuffer> buffer = std::make_shared<CaptureBuffer>();
  std::shared_ptr<SampleRateSlot> rate_slot = std::make_shared<SampleRateSlot>();
};

TEST_F(CaptureCallback, ConvertsEachFormatToFloat) {
  auto i16 = state(1);
  on_input_samples(i16, std::vector<std::int16_t>{-32768, 32767, 0, 16384, -1});
  EXPECT_EQ(captured(), (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f, 0.5f, -1.0f / 32768.0f}));

  buffer->lock().value()->clear();
  auto u16 = state(1);
  on_input_samples(u16, std::vector<std::uint16_t>{32768, 0, 65535, 49152, 32767});
  EXPECT_EQ(captured(), (std::vector<float>{0.0f, -1.0f, 32767.0f / 32768.0f, 0.5f, -1.0f / 32768.0f}));

  buffer->lock().value()->clear();
  auto f32 = state(1);
  on_input_samples(f32, std::vector<float>{1.5f, -2.0f, 0.25f});
  EXPECT_EQ(captured(), (std::vector<float>{1.5f, -2.0f, 0.25f}));  // neither scaled nor clamped
  EXPECT_EQ(published_rate(), 16000u);
}

TEST_F(CaptureCallback, DownMixGuardsAgainstChannelsThatCancel) {
  struct Case {
    std::string name;
    std::uint16_t channels;
    std::vector<float> frame;
    float mono;
    bool guard;
  };
  const std::vector<Case> cases = {
      {"identical channels", 2, {0.3f, 0.3f}, 0.3f, false},
      {"antiphase keeps the first of equal peaks", 2, {0.4f, -0.4f}, 0.4f, true},
      {"antiphase with the negative one first", 2, {-0.4f, 0.4f}, -0.4f, true},
      {"mean exactly a fifth of mean_abs", 2, {0.75f, -0.5f}, 0.75f, true},
      {"mean above a fifth of mean_abs", 2, {0.75f, -0.25f}, 0.25f, false},
      {"one silent channel halves the other", 2, {0.0f, 0.6f}, 0.3f, false},
      {"all zero", 2, {0.0f, 0.0f}, 0.0f, false},
      {"three channels cancelling", 3, {0.5f, -0.25f, -0.25f}, 0.5f, true},
      {"mono passes through", 1, {-0.7f}, -0.7f, false},
  };
  for (const auto& c : cases) {
    fixtures::ScopedLogCapture capture;
    buffer->lock().value()->clear();
    auto s = state(c.channels);
    on_input_samples(s, c.frame);
    EXPECT_EQ(captured(), std::vector<float>{c.mono}) << c.name;
    EXPECT_EQ(s.guard_logged, c.guard) << c.name;
    EXPECT_EQ(capture->messages(Level::Debug).size(), c.guard ? 1u : 0u) << c.name;
  }
}

TEST_F(CaptureCallback, GuardIsLoggedOncePerStreamAndAShortTrailingFrameCounts) {
  fixtures::ScopedLogCapture capture;
  auto s = state(2);
  on_input_samples(s, std::vector<float>{0.4f, -0.4f, 0.2f, -0.2f});
  on_input_samples(s, std::vector<float>{0.2f, 0.2f, 0.6f});  // the trailing 0.6 is a frame too
  EXPECT_EQ(captured(), (std::vector<float>{0.4f, 0.2f, 0.2f, 0.3f}));
  EXPECT_EQ(capture->messages(Level::Debug),
            std::vector<std::string>{
                "AudioService: phase-cancellation guard activated (channels=2, avg=0.000000, mean_abs=0.400000)"});

  // A new stream starts over.
  auto next = state(2);
  on_input_samples(next, std::vector<float>{0.4f, -0.4f});
  EXPECT_EQ(capture->messages(Level::Debug).size(), 2u);
}

TEST_F(CaptureCallback, LevelRisesAndFallsWindowByWindow) {
  auto s = state(1);  // 16 kHz: windows of 320 frames
  std::vector<std::uint32_t> milli;
  auto feed = [&](float amplitude) {
    on_input_samples(s, square(320, amplitude));
    milli.push_back(current_mic_level_milli.load());
  };
  for (int i = 0; i < 3; ++i) feed(0.5f);
  for (int i = 0; i < 3; ++i) feed(0.0f);

  auto levels = recorder.levels();
  ASSERT_EQ(levels.size(), 6u);
  const std::vector<float> expected = {0.82f, 0.9676f, 0.994168f,
                                       // the first silent window still has the median 1.0
                                       0.99895024f, 0.99895024f * 0.51f, 0.99895024f * 0.51f * 0.51f};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(levels[i], expected[i], 1e-6f) << i;
  EXPECT_EQ(milli, (std::vector<std::uint32_t>{820, 967, 994, 998, 509, 259}));
}

TEST_F(CaptureCallback, MedianRemovesASingleClick) {
  auto s = state(1);
  for (int i = 0; i < 3; ++i) on_input_samples(s, square(320, 0.0f));
  on_input_samples(s, square(320, 0.5f));
  on_input_samples(s, square(320, 0.0f));
  EXPECT_EQ(recorder.levels(), std::vector<float>(5, 0.0f));
}

TEST_F(CaptureCallback, WindowsSpanInvocationsAndOneLevelIsReportedPerInvocation) {
  auto s = state(1);
  on_input_samples(s, square(160, 0.5f));
  EXPECT_TRUE(recorder.levels().empty());
  on_input_samples(s, square(160, 0.5f));
  EXPECT_EQ(recorder.levels().size(), 1u);

  // Two more windows in one buffer: only the level after the last is reported.
  on_input_samples(s, square(640, 0.5f));
  auto levels = recorder.levels();
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_NEAR(levels[1], 0.994168f, 1e-6f);
}

TEST_F(CaptureCallback, BrokenSamplesDoNotBreakTheLevel) {
  auto s = state(1);
  auto broken = square(320, 0.5f);
  broken[10] = std::numeric_limits<float>::quiet_NaN();
  on_input_samples(s, broken);
  EXPECT_EQ(current_mic_level_milli.load(), 0u);
  on_input_samples(s, square(320, 0.5f));
  EXPECT_EQ(current_mic_level_milli.load(), 820u);
}

TEST_F(CaptureCallback, RetiredStreamDeliversNothing) {
  for (std::uint64_t active : {std::uint64_t{0}, kId + 1}) {
    active_capture_id = active;
    auto s = state(1);
    on_input_samples(s, square(640, 0.5f));
    EXPECT_TRUE(captured().empty());
    EXPECT_EQ(published_rate(), std::nullopt);
    EXPECT_TRUE(recorder.levels().empty());
    EXPECT_EQ(current_mic_level_milli.load(), 0u);
  }
}

TEST_F(CaptureCallback, EmptyBufferPublishesTheRateOnly) {
  auto s = state(2, 48000);
  on_input_samples(s, std::span<const std::int16_t>{});
  EXPECT_EQ(published_rate(), 48000u);
  EXPECT_TRUE(captured().empty());
  EXPECT_TRUE(recorder.levels().empty());
}

TEST_F(CaptureCallback, PoisonedLocks) {
  // Buffer lost: no samples, no rate, but the level still moves.
  core::testing::poison(*buffer);
  auto s = state(1);
  on_input_samples(s, square(320, 0.5f));
  EXPECT_EQ(recorder.levels().size(), 1u);
  EXPECT_EQ(published_rate(), std::nullopt);

  // Rate slot lost: the samples still arrive.
  auto other_buffer = std::make_shared<CaptureBuffer>();
  auto lost_rate = std::make_shared<SampleRateSlot>();
  core::testing::poison(*lost_rate);
  auto t = make_capture_callback_state(other_buffer, lost_rate, kId, 1, 16000);
  on_input_samples(t, std::vector<float>{0.1f});
  EXPECT_EQ(**other_buffer->lock(), std::vector<float>{0.1f});
}

TEST(CaptureDataCallback, OnlyI16U16AndF32AreAccepted) {
  using os::SampleFormat;
  for (auto format : {SampleFormat::I16, SampleFormat::U16, SampleFormat::F32}) {
    auto callback = make_data_callback(format, {});
    ASSERT_TRUE(callback.has_value()) << os::sample_format_name(format);
    EXPECT_EQ(os::sample_format_of(*callback), format);
  }
  for (auto format : {SampleFormat::I8, SampleFormat::I32, SampleFormat::I64, SampleFormat::U8, SampleFormat::U32,
                      SampleFormat::U64, SampleFormat::F64}) {
    auto callback = make_data_callback(format, {});
    ASSERT_FALSE(callback.has_value());
    EXPECT_EQ(callback.error().message(),
              "Audio error: Unsupported sample format: " + std::string(os::sample_format_name(format)));
  }
}

TEST(CaptureStreamError, OnlyLogs) {
  fixtures::ScopedLogCapture capture;
  on_stream_error({"device unplugged"});
  EXPECT_EQ(capture->messages(Level::Warn, "core::audio_service"),
            std::vector<std::string>{"AudioService: audio stream error: device unplugged"});
}

}  // namespace
}  // namespace velloran::core::audio_service
