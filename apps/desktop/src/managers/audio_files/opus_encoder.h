#pragma once
// Encoding of 20 ms speech frames; the real encoder is libopus, tests stand in failing ones.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "errors.h"

namespace velloran::managers::audio_files {

inline constexpr std::int32_t kOpusBitrate = 24000;
inline constexpr std::size_t kOpusFrameSamples = 320;
inline constexpr std::size_t kOpusPacketBufferBytes = 4000;

class OpusFrameEncoder {
 public:
  virtual ~OpusFrameEncoder() = default;
  // Encodes one frame of kOpusFrameSamples samples into out; returns the packet length.
  virtual AppResult<std::size_t> encode(std::span<const std::int16_t> frame, std::span<std::uint8_t> out) = 0;
};

using OpusEncoderFactory = std::function<AppResult<std::unique_ptr<OpusFrameEncoder>>()>;

// libopus at 16000 Hz, mono, VoIP application, 24000 bit/s; every other setting at its default.
AppResult<std::unique_ptr<OpusFrameEncoder>> make_libopus_encoder();

}  // namespace velloran::managers::audio_files
