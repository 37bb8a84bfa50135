#include "framework/permission_decision.h"

#include <gtest/gtest.h>

namespace velloran::framework {
namespace {

constexpr std::string_view kOwnPage = "velloran://localhost/";

TEST(PermissionDecision, OnlyAMicrophoneCaptureFromOurOwnOriginIsGranted) {
  struct Case {
    PermissionKind kind;
    std::string_view uri;
    bool allowed;
  };
  const Case cases[] = {
      {PermissionKind::AudioCapture, "velloran://localhost/", true},
      {PermissionKind::AudioCapture, "velloran://localhost/?tab=audio#meter", true},
      {PermissionKind::AudioCapture, "velloran://localhost", true},
      // Look-alikes of our origin.
      {PermissionKind::AudioCapture, "velloran://localhost.example/", false},
      {PermissionKind::AudioCapture, "velloran://localhost:8080/", false},
      {PermissionKind::AudioCapture, "velloran://evil@localhost/", false},
      {PermissionKind::AudioCapture, "https://localhost/", false},
      {PermissionKind::AudioCapture, "velloran:localhost/", false},
      {PermissionKind::AudioCapture, "", false},
      // Our origin, but not a microphone alone.
      {PermissionKind::VideoCapture, "velloran://localhost/", false},
      {PermissionKind::AudioVideoCapture, "velloran://localhost/", false},
      {PermissionKind::DisplayCapture, "velloran://localhost/", false},
      {PermissionKind::DeviceInfo, "velloran://localhost/", false},
      {PermissionKind::Geolocation, "velloran://localhost/", false},
      {PermissionKind::Notifications, "velloran://localhost/", false},
      {PermissionKind::Other, "velloran://localhost/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allows_permission(c.kind, c.uri, kOwnPage), c.allowed)
        << static_cast<int>(c.kind) << " from \"" << c.uri << "\"";
  }
  // A page without an origin of its own grants nothing.
  EXPECT_FALSE(allows_permission(PermissionKind::AudioCapture, "about:blank", "about:blank"));
}

TEST(PermissionDecision, ACaptureIsAudioOnlyWhenItWantsNeitherCameraNorScreen) {
  struct Case {
    bool audio, video, display;
    PermissionKind kind;
  };
  const Case cases[] = {
      {true, false, false, PermissionKind::AudioCapture},
      {true, true, false, PermissionKind::AudioVideoCapture},
      {false, true, false, PermissionKind::VideoCapture},
      {true, false, true, PermissionKind::DisplayCapture},
      {false, false, true, PermissionKind::DisplayCapture},
      {false, false, false, PermissionKind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_kind(c.audio, c.video, c.display), c.kind) << c.audio << c.video << c.display;
  }
}

}  // namespace
}  // namespace velloran::framework
