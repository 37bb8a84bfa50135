#pragma once
// The recognition library driven as its own command-line program drives it (greedy, one
// candidate, language detection, CPU), for timing our path against it in one process.

#include <expected>
#include <memory>
#include <span>
#include <string>

namespace velloran::bench {

class LibraryReference {
 public:
  static std::expected<LibraryReference, std::string> load(const std::string& model);
  ~LibraryReference();
  LibraryReference(LibraryReference&&) noexcept;
  LibraryReference& operator=(LibraryReference&&) noexcept;

  // One inference on a state of its own, made and freed as the program makes and frees its
  // own; milliseconds, or the library's error.
  std::expected<double, std::string> inference_ms(std::span<const float> samples, int threads);

 private:
  struct Context;
  explicit LibraryReference(std::unique_ptr<Context> context);
  std::unique_ptr<Context> context_;
};

}  // namespace velloran::bench
