#include "depfile.h"

namespace velloran::asset_table_gen {
namespace {

std::string escaped(const std::filesystem::path& path) {
  std::string out;
  for (const char c : path.generic_string()) {
    if (c == ' ' || c == '#' || c == '\\') {
      out.push_back('\\');
    } else if (c == '$') {
      out.push_back('$');
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string depfile_text(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs) {
  std::string text = escaped(target) + ":";
  for (const auto& input : inputs) {
    text += " \\\n  " + escaped(input);
  }
  text += "\n";
  return text;
}

}  // namespace velloran::asset_table_gen
