#include "library_reference.h"

#include <whisper.h>

#include <chrono>
#include <utility>

namespace velloran::bench {

struct LibraryReference::Context {
  whisper_context* context = nullptr;
  ~Context() { whisper_free(context); }
};

LibraryReference::LibraryReference(std::unique_ptr<Context> context) : context_(std::move(context)) {}
LibraryReference::~LibraryReference() = default;
LibraryReference::LibraryReference(LibraryReference&&) noexcept = default;
LibraryReference& LibraryReference::operator=(LibraryReference&&) noexcept = default;

std::expected<LibraryReference, std::string> LibraryReference::load(const std::string& model) {
  auto params = whisper_context_default_params();
  params.use_gpu = false;  // -ng
  auto context = std::make_unique<Context>();
  context->context = whisper_init_from_file_with_params_no_state(model.c_str(), params);
  if (!context->context) return std::unexpected("the library could not load " + model);
  return LibraryReference(std::move(context));
}

std::expected<double, std::string> LibraryReference::inference_ms(std::span<const float> samples, int threads) {
  const auto started = std::chrono::steady_clock::now();
  whisper_state* state = whisper_init_state(context_->context);
  if (!state) return std::unexpected(std::string("the library could not make a state"));
  // The program's settings for -t N -ng -bs 1 -bo 1 -l auto; the rest are the library's defaults.
  auto params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.print_progress = false;
  params.print_realtime = false;
  params.language = "auto";
  params.n_threads = threads;
  params.greedy.best_of = 1;
  params.beam_search.beam_size = 1;
  const int code = whisper_full_with_state(context_->context, state, params, samples.data(), int(samples.size()));
  for (int i = 0, n = whisper_full_n_segments_from_state(state); i < n; ++i)
    (void)whisper_full_get_segment_text_from_state(state, i);
  whisper_free_state(state);
  if (code != 0) return std::unexpected("the library's inference failed: " + std::to_string(code));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace velloran::bench
