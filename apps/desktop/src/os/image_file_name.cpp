#include "os/image_file_name.h"

namespace velloran::os {

std::string image_file_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  return std::string(name.empty() || name == ".." ? path : name);
}

}  // namespace velloran::os
