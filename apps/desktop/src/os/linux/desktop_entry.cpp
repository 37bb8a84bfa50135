#include "os/linux/desktop_entry.h"

#include <optional>
#include <sstream>

namespace velloran::os::linux_os {

namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";

bool is_quote_special(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

// Exec's own rules: inside the double quotes a backslash before each of its four specials, and
// everywhere a literal percent sign doubled so it is not taken for a field code.
std::string exec_value(std::string_view command) {
  std::string out;
  std::string_view rest = command;
  if (command.starts_with('"')) {
    // A command that is one quoted path keeps every quote inside it: paths here may hold one.
    auto close = command.size() >= 2 && command.ends_with('"') ? command.size() - 1 : command.find('"', 1);
    if (close != std::string_view::npos) {
      out += '"';
      for (char c : command.substr(1, close - 1)) {
        if (c == '%') out += '%';
        else if (is_quote_special(c)) out += '\\';
        out += c;
      }
      out += '"';
      rest = command.substr(close + 1);
    }
  }
  for (char c : rest) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

std::string command_from_exec(std::string_view exec) {
  std::string out;
  std::size_t i = 0;
  if (exec.starts_with('"')) {
    out += '"';
    for (i = 1; i < exec.size(); ++i) {
      char c = exec[i];
      if (c == '\\' && i + 1 < exec.size() && is_quote_special(exec[i + 1])) {
        out += exec[++i];
      } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
        out += exec[++i];
      } else if (c == '"') {
        out += c;
        ++i;
        break;
      } else {
        out += c;
      }
    }
  }
  for (; i < exec.size(); ++i) {
    if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
    out += exec[i];
  }
  return out;
}

// The key file's string escapes, applied before Exec's quoting is read.
std::string escape_string(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape_string(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 's': out += ' '; break;
      default: out += '\\'; out += value[i];
    }
  }
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string autostart_entry_text(std::string_view command) {
  return "[Desktop Entry]\nType=Application\nName=Velloran\nExec=" + escape_string(exec_value(command)) +
         "\nX-GNOME-Autostart-enabled=true\n";
}

AutostartEntry read_autostart_entry(std::string_view file_text) {
  std::istringstream in{std::string(file_text)};
  bool in_group = false, seen_group = false;
  std::optional<std::string> type, exec, hidden, enabled;
  for (std::string raw; std::getline(in, raw);) {
    auto line = trim_blanks(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == kGroup;
      seen_group = seen_group || in_group;
      continue;
    }
    auto eq = line.find('=');
    if (!in_group || eq == std::string_view::npos) continue;
    auto key = trim_blanks(line.substr(0, eq));
    auto value = trim_blanks(line.substr(eq + 1));
    auto assign = [&](std::optional<std::string>& slot) {
      if (!slot) slot = std::string(value);
    };
    if (key == "Type") assign(type);
    else if (key == "Exec") assign(exec);
    else if (key == "Hidden") assign(hidden);
    else if (key == "X-GNOME-Autostart-enabled") assign(enabled);
  }
  if (!seen_group || type != "Application" || !exec) return {AutostartEntry::Kind::NotAnEntry, {}};
  if (hidden == "true" || enabled == "false") return {AutostartEntry::Kind::Disabled, {}};
  auto unescaped = unescape_string(*exec);
  if (!unescaped) return {AutostartEntry::Kind::NotAnEntry, {}};
  return {AutostartEntry::Kind::Command, command_from_exec(*unescaped)};
}

}  // namespace velloran::os::linux_os
