#pragma once
// An Ogg Opus file (RFC 7845) of mono 16 kHz speech, built in memory.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "errors.h"
#include "managers/audio_files/opus_encoder.h"

namespace velloran::managers::audio_files {

inline constexpr std::string_view kOpusVendor = "Velloran";
// Granule positions count 48 kHz samples: one 20 ms frame is 960 of them.
inline constexpr std::uint64_t kGranulePerFrame = 960;

// The identification header: version 1, mono, pre-skip 0, gain 0, mapping family 0.
std::vector<std::uint8_t> opus_head_packet(std::uint32_t input_sample_rate);
// The comment header: the vendor string and no comments.
std::vector<std::uint8_t> opus_tags_packet();

// Head and tags pages, then one page per 320-sample frame (the last one padded with zeros).
// The samples are encoded as 16 kHz whatever input_sample_rate says; it is only recorded.
AppResult<std::vector<std::uint8_t>> encode_ogg_opus(std::span<const float> samples, std::uint32_t input_sample_rate,
                                                     const OpusEncoderFactory& make_encoder);

}  // namespace velloran::managers::audio_files
