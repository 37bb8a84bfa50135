// The clean-up runs while the user waits for the insertion: its cost should grow linearly with
// the text (times the custom words). Complexity is fitted over the text length.

#include <benchmark/benchmark.h>

#include <string>

#include "services/text_postprocessor.h"

namespace {

using velloran::services::PostProcessingOptions;
using velloran::services::TextPostProcessor;

std::string dictation(std::int64_t words) {
  static constexpr std::string_view kPieces[] = {"um", "so", "the", "the", "caf\xc3\xa9", "github,", "is", "fine."};
  std::string text;
  for (std::int64_t i = 0; i < words; ++i) {
    if (!text.empty()) text += ' ';
    text += kPieces[i % std::size(kPieces)];
  }
  return text;
}

void run(benchmark::State& state, std::size_t custom_words) {
  std::string text = dictation(state.range(0));
  PostProcessingOptions options;
  options.language = "en";
  for (std::size_t i = 0; i < custom_words; ++i) options.custom_words.push_back("Word" + std::to_string(i));
  if (custom_words > 0) options.custom_words.back() = "GitHub";
  for (auto _ : state) benchmark::DoNotOptimize(TextPostProcessor::process(text, options));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ProcessWithoutCustomWords(benchmark::State& state) { run(state, 0); }
void BM_ProcessWithTwentyCustomWords(benchmark::State& state) { run(state, 20); }

BENCHMARK(BM_ProcessWithoutCustomWords)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN);
BENCHMARK(BM_ProcessWithTwentyCustomWords)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oN);

}  // namespace
