#pragma once
// The application's handle, for headers that only pass it on (framework/app.h has the class).

#include <memory>

namespace velloran::framework {

class App;
using AppHandle = std::shared_ptr<App>;

}  // namespace velloran::framework
