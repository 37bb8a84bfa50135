#include "managers/audio_files/path_text.h"

#include "support/utf8.h"

namespace velloran::managers::audio_files {

std::string path_text(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  std::string out;
  out.reserve(raw.size());
  std::size_t offset = 0;
  while (offset < raw.size()) {
    std::size_t start = offset;
    if (auto cp = support::decode_utf8(raw, offset)) {
      out.append(raw, start, offset - start);
    } else {
      support::append_utf8(out, U'\uFFFD');
      offset = start + 1;
    }
  }
  return out;
}

}  // namespace velloran::managers::audio_files
