#include "managers/device_names.h"

#include <algorithm>
#include <array>

#include "support/unicode_case.h"
#include "support/utf8.h"

namespace velloran::managers {

namespace {

constexpr std::array<std::string_view, 12> kLoopbackWords = {
    "system-wide", "systemwide", "loopback",  "background music", "blackhole",    "soundflower",
    "vb-audio",    "virtual cable", "stereo mix", "what u hear",   "wave out mix", "realphones"};

constexpr std::array<std::string_view, 5> kVirtualWords = {"virtual", "stereo mix", "wave out", "what u hear",
                                                           "vb-audio"};

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != text.npos; });
}

}  // namespace

std::string lower_case(std::string_view text) { return support::unicode_lower(text); }

bool is_loopback_device_name(const std::optional<std::string>& name) {
  if (!name) return false;
  std::string folded(support::trim_white_space(*name));
  if (folded.empty()) return false;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return contains_any(folded, kLoopbackWords);
}

bool is_virtual_device_name(std::string_view name) { return contains_any(lower_case(name), kVirtualWords); }

}  // namespace velloran::managers
