#include "managers/audio_files/opus_encoder.h"

#include <fmt/format.h>
#include <opus.h>

#include "support/recognition_audio.h"

namespace velloran::managers::audio_files {

namespace {

struct EncoderRelease {
  void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
};

class LibopusFrameEncoder final : public OpusFrameEncoder {
 public:
  explicit LibopusFrameEncoder(OpusEncoder* encoder) : encoder_(encoder) {}

  AppResult<std::size_t> encode(std::span<const std::int16_t> frame, std::span<std::uint8_t> out) override {
    opus_int32 length = opus_encode(encoder_.get(), frame.data(), static_cast<int>(frame.size()), out.data(),
                                    static_cast<opus_int32>(out.size()));
    if (length < 0)
      return std::unexpected(AppError::audio_encoding(fmt::format("Failed to encode Opus frame: {}", opus_strerror(length))));
    return static_cast<std::size_t>(length);
  }

 private:
  std::unique_ptr<OpusEncoder, EncoderRelease> encoder_;
};

}  // namespace

AppResult<std::unique_ptr<OpusFrameEncoder>> make_libopus_encoder() {
  int status = OPUS_OK;
  std::unique_ptr<OpusEncoder, EncoderRelease> encoder(
      opus_encoder_create(static_cast<std::int32_t>(support::kRecognitionSampleRate), 1, OPUS_APPLICATION_VOIP, &status));
  if (!encoder || status != OPUS_OK)
    return std::unexpected(AppError::audio_encoding(fmt::format("Failed to create Opus encoder: {}", opus_strerror(status))));
  status = opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(kOpusBitrate));
  if (status != OPUS_OK)
    return std::unexpected(AppError::audio_encoding(fmt::format("Failed to set Opus bitrate: {}", opus_strerror(status))));
  return std::make_unique<LibopusFrameEncoder>(encoder.release());
}

}  // namespace velloran::managers::audio_files
