#pragma once
// Master volume and mute of playback endpoints. Every use opens its own enumerator and lets go of
// everything when it is dropped; nothing is kept between uses.

#include <memory>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace velloran::os {

// A failure of the sound system, with its own text.
struct EndpointError {
  std::string message;
};

// One opened playback device with its volume control.
class AudioEndpoint {
 public:
  virtual ~AudioEndpoint() = default;
  // The endpoint's stable identifier, usable with AudioEndpointEnumerator::endpoint.
  virtual const std::string& id() const = 0;
  // Master volume as a scalar from 0.0 to 1.0.
  virtual Expected<float, EndpointError> master_volume() const = 0;
  virtual Expected<void, EndpointError> set_master_volume(float scalar) = 0;
  virtual Expected<bool, EndpointError> is_muted() const = 0;
  virtual Expected<void, EndpointError> set_mute(bool muted) = 0;
};

class AudioEndpointEnumerator {
 public:
  virtual ~AudioEndpointEnumerator() = default;
  // The default playback device for media.
  virtual Expected<std::unique_ptr<AudioEndpoint>, EndpointError> default_render_endpoint() = 0;
  virtual Expected<std::unique_ptr<AudioEndpoint>, EndpointError> endpoint(std::string_view id) = 0;
};

class EndpointVolume {
 public:
  virtual ~EndpointVolume() = default;
  virtual Expected<std::unique_ptr<AudioEndpointEnumerator>, EndpointError> create_enumerator() = 0;
};

}  // namespace velloran::os
