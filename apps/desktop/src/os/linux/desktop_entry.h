#pragma once
// The autostart desktop entry that stands for one Run value: the command's quoted program path
// in the entry's own quoting, so that reading the entry back gives the command as written.

#include <string>
#include <string_view>

namespace velloran::os::linux_os {

// The whole file for a command of the form "\"path\"" with optional arguments after it.
std::string autostart_entry_text(std::string_view command);

struct AutostartEntry {
  enum class Kind { Command, Disabled, NotAnEntry };
  Kind kind;
  std::string command;  // for Command: the command as it was written
};

AutostartEntry read_autostart_entry(std::string_view file_text);

}  // namespace velloran::os::linux_os
