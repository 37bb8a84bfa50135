#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build parts) and their
// precedence: build metadata is ignored, a pre-release comes before its release.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloran::framework::updater {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;

  static std::optional<SemanticVersion> parse(std::string_view text);
  std::string text() const;
};

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
inline bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }

}  // namespace velloran::framework::updater
