// A shared library of its own, linked after the engine's OpenMP runtime: the loader then runs
// this initialiser after libc's and before the runtime's, which reads its waiting as it loads.
// Nothing else here, so the library needs libc alone and no other library can make the loader
// run it later.

#include <cstdlib>

#include "core/whisper/engine_wait.h"

namespace {

using namespace velloran::core::whisper;

static_assert(kEngineSpinVariable.data()[kEngineSpinVariable.size()] == '\0' &&
              kEngineWaitPolicyVariable.data()[kEngineWaitPolicyVariable.size()] == '\0' &&
              kEngineSpinCount.data()[kEngineSpinCount.size()] == '\0');

// The user's own choice of either, even an empty one, wins.
[[gnu::constructor]] void shorten_the_engines_spin() {
  if (std::getenv(kEngineSpinVariable.data()) || std::getenv(kEngineWaitPolicyVariable.data())) return;
  ::setenv(kEngineSpinVariable.data(), kEngineSpinCount.data(), 0);
}

}  // namespace
