#pragma once

#include <memory>

#include "core/whisper/library.h"

namespace velloran::core::whisper {

// whisper.cpp with ggml's CPU and (when built) Vulkan back ends, every call marked as the
// engine's (engine_marked_library.h). Its own log output is passed on to ours at debug level.
std::shared_ptr<RecognitionLibrary> whisper_cpp_library();

}  // namespace velloran::core::whisper
