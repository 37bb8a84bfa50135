#include "framework/permission_decision.h"

namespace velloran::framework {

PermissionKind capture_kind(bool audio, bool video, bool display) {
  if (display) return PermissionKind::DisplayCapture;
  if (audio && video) return PermissionKind::AudioVideoCapture;
  if (video) return PermissionKind::VideoCapture;
  if (audio) return PermissionKind::AudioCapture;
  return PermissionKind::Other;
}

std::string_view uri_origin(std::string_view uri) {
  const auto separator = uri.find("://");
  if (separator == std::string_view::npos || separator == 0) return {};
  const auto authority_end = uri.find_first_of("/?#", separator + 3);
  const std::string_view origin = uri.substr(0, authority_end);
  // No host, or credentials before it: not an origin we could be.
  if (origin.size() == separator + 3 || origin.find('@') != std::string_view::npos) return {};
  return origin;
}

bool allows_permission(PermissionKind kind, std::string_view requesting_uri, std::string_view own_page) {
  if (kind != PermissionKind::AudioCapture) return false;
  const std::string_view own = uri_origin(own_page);
  return !own.empty() && uri_origin(requesting_uri) == own;
}

}  // namespace velloran::framework
