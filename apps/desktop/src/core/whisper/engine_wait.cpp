#include "core/whisper/engine_wait.h"

#include <unistd.h>

#include <charconv>
#include <cstring>

#include "support/unicode_case.h"

namespace velloran::core::whisper {

namespace {

bool entry_names(const char* entry, std::string_view name) {
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

constexpr std::string_view kSpinEntry = "GOMP_SPINCOUNT=1000";
static_assert(kSpinEntry.substr(0, kEngineSpinVariable.size()) == kEngineSpinVariable &&
              kSpinEntry.substr(kEngineSpinVariable.size() + 1) == kEngineSpinCount);

}  // namespace

bool engine_wait_needs_restart(const char* const* environment) {
  for (; *environment; ++environment)
    if (entry_names(*environment, kEngineSpinVariable) || entry_names(*environment, kEngineWaitPolicyVariable))
      return false;
  return true;
}

// Runs before every library's initialiser: libc is not set up yet, so no allocation, no stdio,
// and the environment only as the loader passed it. A failed start goes on with the long spin.
void start_again_with_short_spin(char** arguments, char** environment) {
  if (!environment || !arguments || !engine_wait_needs_restart(environment)) return;
  std::size_t count = 0;
  while (environment[count]) ++count;
  auto** with_spin = static_cast<char**>(__builtin_alloca((count + 2) * sizeof(char*)));
  for (std::size_t i = 0; i < count; ++i) with_spin[i] = environment[i];
  with_spin[count] = const_cast<char*>(kSpinEntry.data());
  with_spin[count + 1] = nullptr;
  ::execve("/proc/self/exe", arguments, with_spin);
}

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
