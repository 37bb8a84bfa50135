#pragma once
// Another clipboard program for the tests: xclip pastes what the clipboard holds, or copies a
// text and holds the clipboard until someone else takes it.

#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "child_process.h"
#include "eventually.h"

namespace velloran::testing {

// What xclip pastes in that form; nothing when it fails.
inline std::optional<std::string> xclip_paste(const std::string& display, const std::string& target = "UTF8_STRING") {
  std::string command = "DISPLAY=" + display + " xclip -o -selection clipboard -t '" + target + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// Returns once xclip holds the clipboard; the observer connection watches the owner.
inline std::expected<fixtures::ChildProcess, std::string> xclip_copy(const std::string& display, Display* observer,
                                                                     const std::filesystem::path& folder,
                                                                     const std::string& text) {
  const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
  const Window before = XGetSelectionOwner(observer, clipboard);
  const auto file = folder / "copied.txt";
  std::ofstream(file, std::ios::binary) << text;
  auto child = fixtures::ChildProcess::start({"xclip", "-i", "-quiet", "-selection", "clipboard", file.string()},
                                             {{"DISPLAY", display}});
  if (!child) return child;
  if (!fixtures::eventually([&] {
        Window owner = XGetSelectionOwner(observer, clipboard);
        return owner != None && owner != before;
      }))
    return std::unexpected(std::string("xclip did not take the clipboard"));
  return child;
}

}  // namespace velloran::testing
