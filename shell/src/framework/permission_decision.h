#pragma once
// Which of a page's permission requests the application grants: only a microphone capture,
// without camera or screen, asked by a page of our own origin. Everything else is refused.

#include <string_view>

namespace velloran::framework {

enum class PermissionKind {
  AudioCapture,
  VideoCapture,
  AudioVideoCapture,
  DisplayCapture,
  DeviceInfo,
  Geolocation,
  Notifications,
  Other,
};

// What a capture request asks for; a screen share is a display capture whatever else it wants.
PermissionKind capture_kind(bool audio, bool video, bool display);

// "scheme://host[:port]" of an absolute URI, empty for anything else.
std::string_view uri_origin(std::string_view uri);

// requesting_uri is the page that asks; own_page any page of the application.
bool allows_permission(PermissionKind kind, std::string_view requesting_uri, std::string_view own_page);

}  // namespace velloran::framework
