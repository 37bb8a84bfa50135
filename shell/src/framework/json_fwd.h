#pragma once
// The page value's name, for headers that only pass values on (framework/json.h has the type).

#include <nlohmann/json_fwd.hpp>

namespace velloran::framework {

using Json = nlohmann::ordered_json;

}  // namespace velloran::framework
