# cmake -DICON_DIR=<folder> -DFILES=<a.ico;b.ico> -DOUTPUT=<.cpp> -P embed_icons.cmake
# Writes the icon files as byte arrays behind velloran::shell::embedded_icon(name).
set(body "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${ICON_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const std::uint8_t icon_${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${name}\", icon_${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from shell/icons; do not edit.
#include \"icons/embedded_icons.h\"

#include <array>
#include <utility>

namespace velloran::shell {
namespace {
${body}
const std::pair<std::string_view, std::span<const std::uint8_t>> kIcons[] = {
${entries}};
}  // namespace

std::optional<std::span<const std::uint8_t>> embedded_icon(std::string_view name) {
  for (const auto& [file, bytes] : kIcons)
    if (file == name) return bytes;
  return std::nullopt;
}

}  // namespace velloran::shell
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
