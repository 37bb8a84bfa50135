#include "managers/audio_files/opus_writer.h"

#include <algorithm>
#include <array>

#include "managers/audio_files/byte_order.h"
#include "managers/audio_files/ogg_writer.h"
#include "managers/audio_files/sample_conversion.h"
#include "managers/log_targets.h"
#include "support/log.h"

namespace velloran::managers::audio_files {

namespace {

constexpr std::string_view kTarget = kAudioStorageLogTarget;

AppResult<void> add_page(OggStreamWriter& stream, std::span<const std::uint8_t> packet, std::uint64_t granule) {
  auto added = stream.add_packet(packet, granule);
  if (!added) return std::unexpected(AppError::audio_encoding(added.error()));
  return {};
}

}  // namespace

std::vector<std::uint8_t> opus_head_packet(std::uint32_t input_sample_rate) {
  std::vector<std::uint8_t> out;
  append_bytes(out, "OpusHead");
  out.push_back(1);        // version
  out.push_back(1);        // channel count
  append_u16le(out, 0);    // pre-skip
  append_u32le(out, input_sample_rate);
  append_u16le(out, 0);    // output gain
  out.push_back(0);        // channel mapping family
  return out;
}

std::vector<std::uint8_t> opus_tags_packet() {
  std::vector<std::uint8_t> out;
  append_bytes(out, "OpusTags");
  append_u32le(out, static_cast<std::uint32_t>(kOpusVendor.size()));
  append_bytes(out, kOpusVendor);
  append_u32le(out, 0);  // user comments
  return out;
}

AppResult<std::vector<std::uint8_t>> encode_ogg_opus(std::span<const float> samples, std::uint32_t input_sample_rate,
                                                     const OpusEncoderFactory& make_encoder) {
  auto encoder = make_encoder();
  if (!encoder) return forward_error(std::move(encoder));

  std::vector<std::int16_t> pcm(samples.size());
  std::ranges::transform(samples, pcm.begin(), to_pcm16_clamped);

  OggStreamWriter stream;
  if (auto r = add_page(stream, opus_head_packet(input_sample_rate), 0); !r) return forward_error(r);
  if (auto r = add_page(stream, opus_tags_packet(), 0); !r) return forward_error(r);

  std::array<std::int16_t, kOpusFrameSamples> frame{};
  std::vector<std::uint8_t> packet(kOpusPacketBufferBytes);
  std::uint64_t frames = 0;
  for (std::size_t start = 0; start < pcm.size(); start += kOpusFrameSamples) {
    const std::size_t count = std::min(kOpusFrameSamples, pcm.size() - start);
    std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(start), count, frame.begin());
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(count), frame.end(), 0);
    auto length = (*encoder)->encode(frame, packet);
    if (!length) return forward_error(std::move(length));
    ++frames;
    if (auto r = add_page(stream, std::span(packet).first(*length), frames * kGranulePerFrame); !r)
      return forward_error(r);
  }
  std::vector<std::uint8_t> bytes = std::move(stream).finish();
  log::debug(kTarget, "Encoded to {} bytes", bytes.size());
  return bytes;
}

}  // namespace velloran::managers::audio_files
