#pragma once
// The file name of a process's image path, whichever separator the system reported it with.

#include <string>
#include <string_view>

namespace velloran::os {

// The path itself when it has no usable last part.
std::string image_file_name(std::string_view path);

}  // namespace velloran::os
