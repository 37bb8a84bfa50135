#pragma once
// A check of what the code relies on always holding. The sanitizer build (VELLORAN_CHECKS) ends
// the process at a broken one, where the fault is; the release build does not evaluate the
// condition at all.

#include <source_location>

namespace velloran::support {

[[noreturn]] void invariant_broken(const char* what, std::source_location where = std::source_location::current());

}  // namespace velloran::support

#if defined(VELLORAN_CHECKS)
#define VELLORAN_INVARIANT(condition, what) ((condition) ? void() : ::velloran::support::invariant_broken(what))
#else
// sizeof keeps the names in the condition used without evaluating them.
#define VELLORAN_INVARIANT(condition, what) static_cast<void>(sizeof(!(condition)))
#endif
