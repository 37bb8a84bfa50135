// Linked as an object into the executables that run recognition: the pre-initialisation runs
// before every library's initialiser, so the engine's runtime loads with the short spin.

#include "core/whisper/engine_wait.h"

namespace {

void start_again_before_the_libraries(int, char** arguments, char** environment) {
  velloran::core::whisper::start_again_with_short_spin(arguments, environment);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kStartAgainBeforeTheLibraries)(int, char**, char**) =
    start_again_before_the_libraries;

}  // namespace
