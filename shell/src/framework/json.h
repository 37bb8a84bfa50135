#pragma once
// Page values and payloads keep the key order they were built with.

#include <nlohmann/json.hpp>

#include "framework/json_fwd.h"
