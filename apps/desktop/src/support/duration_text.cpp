#include "support/duration_text.h"

#include <fmt/format.h>

namespace velloran::support {

std::string duration_text(std::chrono::nanoseconds duration) {
  const auto ns = static_cast<unsigned long long>(duration.count() < 0 ? 0 : duration.count());
  struct Unit {
    unsigned long long size;
    int digits;
    const char* suffix;
  };
  for (Unit unit : {Unit{1'000'000'000ULL, 9, "s"}, Unit{1'000'000ULL, 6, "ms"}, Unit{1'000ULL, 3, "µs"}}) {
    if (ns < unit.size) continue;
    std::string text = fmt::format("{}", ns / unit.size);
    if (unsigned long long fraction = ns % unit.size; fraction != 0) {
      std::string digits = fmt::format("{:0{}}", fraction, unit.digits);
      digits.erase(digits.find_last_not_of('0') + 1);
      text += "." + digits;
    }
    return text + unit.suffix;
  }
  return fmt::format("{}ns", ns);
}

}  // namespace velloran::support
