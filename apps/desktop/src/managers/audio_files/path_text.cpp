#include "managers/audio_files/path_text.h"

#include "support/utf8.h"

namespace velloran::managers::audio_files {

std::string path_text(const std::filesystem::path& path) { return support::lossy_utf8(path.native()); }

}  // namespace velloran::managers::audio_files
