#pragma once
// The generated C++ source: the Brotli streams as constant arrays and one function that builds
// the framework's asset table from them.

#include <string>
#include <string_view>

#include "embedded_front_end.h"

namespace velloran::asset_table_gen {

// `function` is the qualified name of the function the source defines, "ns::name".
std::string table_source_text(const EmbeddedFrontEnd& front_end, std::string_view function);

}  // namespace velloran::asset_table_gen
