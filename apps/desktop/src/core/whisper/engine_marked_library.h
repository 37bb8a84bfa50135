#pragma once
// The one way into a recognition library: every call, the making and the freeing of its objects
// included, runs under EngineAtWork, so a fault in the library (or in a driver it calls) is put
// down to the engine whichever call it came from.

#include <functional>
#include <memory>

#include "core/whisper/library.h"

namespace velloran::core::whisper {

// `make` runs under the mark too: a library may set itself up as it is made.
std::shared_ptr<RecognitionLibrary> engine_marked_library(
    const std::function<std::shared_ptr<RecognitionLibrary>()>& make);

}  // namespace velloran::core::whisper
