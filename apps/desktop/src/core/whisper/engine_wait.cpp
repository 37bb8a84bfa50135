#include "core/whisper/engine_wait.h"

#include <charconv>

#include "support/unicode_case.h"

namespace velloran::core::whisper {

bool engine_waits_sleep(const os::Environment& environment) {
  if (auto policy = environment.get(kEngineWaitPolicyVariable)) {
    const std::string chosen = support::unicode_lower(*policy);
    if (chosen == "passive") return true;
    if (chosen == "active") return false;
  }
  auto spin = environment.get(kEngineSpinVariable);
  if (!spin) return false;
  unsigned long long count = 0, most = 0;
  std::from_chars(kEngineSpinCount.data(), kEngineSpinCount.data() + kEngineSpinCount.size(), most);
  auto [end, error] = std::from_chars(spin->data(), spin->data() + spin->size(), count);
  return error == std::errc{} && end == spin->data() + spin->size() && count <= most;
}

}  // namespace velloran::core::whisper
