#include "managers/capture_mode.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "os/sim/sim_audio_host.h"
#include "support/expected.h"
#include "support/log.h"

using namespace velloran;
using os::SampleFormat;
using os::StreamConfig;
using os::SupportedConfigRange;

namespace {
constexpr StreamConfig kDefault{2, 44100, std::nullopt, SampleFormat::I32};
constexpr os::BufferSizeRange kSmall{64, 512};
constexpr os::BufferSizeRange kLarge{256, 4096};
}  // namespace

TEST(CaptureMode, PrefersNative16kThenTheBestFormatThenTheDefault) {
  struct Case {
    const char* label;
    Expected<std::vector<SupportedConfigRange>, std::string> ranges;
    StreamConfig config;
    std::string_view reason;
  };
  const Case cases[] = {
      {"16 kHz beats a higher-ranked 48 kHz",
       std::vector<SupportedConfigRange>{{2, 8000, 48000, std::nullopt, SampleFormat::F32}},
       {2, 16000, std::nullopt, SampleFormat::F32},
       "native-16k"},
      {"the first range covering 16 kHz wins whatever its format",
       std::vector<SupportedConfigRange>{{2, 8000, 48000, kSmall, SampleFormat::I16},
                                         {1, 8000, 48000, std::nullopt, SampleFormat::F32}},
       {2, 16000, kSmall, SampleFormat::I16},
       "native-16k"},
      {"format rank decides before rate and channels",
       std::vector<SupportedConfigRange>{{2, 44100, 48000, std::nullopt, SampleFormat::I16},
                                         {1, 48000, 48000, std::nullopt, SampleFormat::F32}},
       {1, 48000, std::nullopt, SampleFormat::F32},
       "preferred-native"},
      {"unsigned 16-bit outranks the unranked formats",
       std::vector<SupportedConfigRange>{{2, 48000, 48000, std::nullopt, SampleFormat::I32},
                                         {1, 44100, 44100, std::nullopt, SampleFormat::U16},
                                         {2, 48000, 48000, std::nullopt, SampleFormat::F64}},
       {1, 44100, std::nullopt, SampleFormat::U16},
       "preferred-native"},
      {"a higher rate wins at equal rank, 44.1 kHz taken when 48 kHz is not covered",
       std::vector<SupportedConfigRange>{{2, 22050, 44100, std::nullopt, SampleFormat::I16},
                                         {1, 96000, 192000, std::nullopt, SampleFormat::I16},
                                         {2, 32000, 47999, std::nullopt, SampleFormat::I16}},
       {1, 192000, std::nullopt, SampleFormat::I16},
       "preferred-native"},
      {"more channels win at equal rank and rate",
       std::vector<SupportedConfigRange>{{1, 44100, 96000, std::nullopt, SampleFormat::I16},
                                         {2, 48000, 48000, std::nullopt, SampleFormat::I16}},
       {2, 48000, std::nullopt, SampleFormat::I16},
       "preferred-native"},
      {"the first of two equal ranges wins",
       std::vector<SupportedConfigRange>{{2, 48000, 48000, kSmall, SampleFormat::F32},
                                         {2, 48000, 48000, kLarge, SampleFormat::F32}},
       {2, 48000, kSmall, SampleFormat::F32},
       "preferred-native"},
      {"a device without ranges", std::vector<SupportedConfigRange>{}, kDefault, "default-native"},
      {"ranges that cannot be read", std::unexpected(std::string("device busy")), kDefault, "default-native"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    os::sim::SimInputDevice device("Mic", kDefault);
    device.set_supported_configs(c.ranges);
    auto mode = managers::choose_capture_mode(device, kDefault);
    EXPECT_EQ(mode.config, c.config);
    EXPECT_EQ(mode.reason, c.reason);
  }
}

TEST(CaptureMode, LogsWhyTheRangesWereNotUsed) {
  os::sim::SimInputDevice device("Mic", kDefault);
  device.set_supported_configs(std::unexpected(std::string("device busy")));
  fixtures::ScopedLogCapture capture;
  managers::choose_capture_mode(device, kDefault);
  EXPECT_EQ(capture->messages(log::Level::Debug, "core::audio_service::helpers"),
            std::vector<std::string>{"AudioService: failed to enumerate supported input configs: device busy"});
}
