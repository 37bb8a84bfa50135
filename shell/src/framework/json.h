#pragma once
// Page values and payloads keep the key order they were built with.

#include <nlohmann/json.hpp>

namespace velloran::framework {

using Json = nlohmann::ordered_json;

}  // namespace velloran::framework
