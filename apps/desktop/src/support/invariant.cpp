#include "support/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace velloran::support {

void invariant_broken(const char* what, std::source_location where) {
  // No logging: its sinks and locks may be what is broken.
  std::fprintf(stderr, "invariant broken at %s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()), what);
  std::abort();
}

}  // namespace velloran::support
