// Transcribes a WAV file through the product's recognition path (the lazy load, then the
// transcription body) and prints load, inference and total milliseconds and peak memory.
//   recognition_bench <model> <audio.wav> [--threads N] [--force-cpu] [--listen MS] [--beside-library K]
//     --listen: the machine is measured for MS ms before the run, as while a user speaks
//     --beside-library: K inferences of ours and K of the library driven as its own program
//       drives it, in turns in this process, after the one run; prints the medians and the
//       median of the pairs' ratios
//   recognition_bench --tone <out.wav> <seconds>     writes a test signal
//   recognition_bench --thread-count                 prints the thread count the product uses
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

#include "core/whisper/cpu_busy_meter.h"
#include "core/whisper/engine_wait.h"
#include "core/whisper/transcription.h"
#include "core/whisper/whisper_library.h"
#include "library_reference.h"
#include "log_capture.h"
#include "os/linux/cpu_topology.h"
#include "os/sim/sim_cpu_topology.h"
#include "os/sim/sim_desktop.h"
#include "support/log.h"
#include "support/recognition_audio.h"
#include "wav_file.h"

using namespace velloran;
using namespace velloran::core::whisper;

namespace {

long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> test_signal(double seconds) {
  // A tone whose loudness rises and falls a few times a second, roughly like syllables.
  constexpr double kRate = support::kRecognitionSampleRate;
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double envelope = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3.0 * t);
    samples[i] = static_cast<float>(0.3 * envelope * std::sin(2 * std::numbers::pi * (180.0 + 40.0 * std::sin(t)) * t));
  }
  return samples;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

// One transcription through the product's path on the loaded model, in ms.
Expected<double, std::string> our_inference_ms(const RecognitionRuntime& runtime, const WhisperContextSlot& slot,
                                               const ModelChangedFlag& changed, std::vector<float> samples) {
  auto started = std::chrono::steady_clock::now();
  auto [sender, receiver] = support::Channel<TranscriptionResult>::create();
  transcription_thread(runtime, TranscriptionJob{.result = std::move(sender),
                                                 .samples = std::move(samples),
                                                 .slot = slot,
                                                 .model_changed = changed});
  auto result = receiver.recv();
  double ms = ms_since(started);
  if (!result || !result->has_value())
    return std::unexpected(std::string("transcription failed: ") + (result ? result->error() : "no result"));
  return ms;
}

// Ours and the library's own in turns, each pair in the other order than the last, so a drift
// of the machine's speed falls on both.
int beside_library(const std::string& model, const RecognitionRuntime& runtime, const WhisperContextSlot& slot,
                   const ModelChangedFlag& changed, const std::vector<float>& samples, int threads, int pairs) {
  auto reference = bench::LibraryReference::load(model);
  if (!reference) {
    std::fprintf(stderr, "%s\n", reference.error().c_str());
    return 1;
  }
  std::vector<double> library_ms, ours_ms, ratios;
  for (int i = 0; i < pairs; ++i) {
    Expected<double, std::string> library = 0.0, ours = 0.0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + i) % 2 == 0)
        library = reference->inference_ms(samples, threads);
      else
        ours = our_inference_ms(runtime, slot, changed, samples);
    }
    if (!library || !ours) {
      std::fprintf(stderr, "%s\n", (!library ? library.error() : ours.error()).c_str());
      return 1;
    }
    library_ms.push_back(*library);
    ours_ms.push_back(*ours);
    ratios.push_back(*ours / *library);
    std::printf("pair %d: library %.1f ms, ours %.1f ms\n", i + 1, *library, *ours);
  }
  std::printf("beside_library: threads %d, pairs %d, library median %.1f ms, ours median %.1f ms, ratio median %.3f "
              "(min %.3f, max %.3f)\n",
              threads, pairs, median(library_ms), median(ours_ms), median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s <model> <audio.wav> [--threads N] [--force-cpu]\n       %s --tone <out.wav> <seconds>\n",
               program, program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(argv[0]);
  std::string first = argv[1];
  if (first == "--thread-count") {
    std::printf("%d\n", recognition_thread_count(os::linux_os::LinuxCpuTopology()));
    return 0;
  }
  if (first == "--tone") {
    if (argc < 4) return usage(argv[0]);
    auto written = bench::write_wav_16k_mono(argv[2], test_signal(std::stod(argv[3])));
    if (!written) std::fprintf(stderr, "%s\n", written.error().c_str());
    return written ? 0 : 1;
  }
  if (argc < 3) return usage(argv[0]);

  auto environment = std::make_shared<os::sim::SimEnvironment>();
  environment->set("WHISPER_MODEL", argv[1]);
  // The engine's waiting as this process runs it, which the thread choice follows.
  for (auto name : {kEngineSpinVariable, kEngineWaitPolicyVariable})
    if (const char* value = std::getenv(name.data())) environment->set(std::string(name), value);
  std::shared_ptr<os::CpuTopology> cpu = std::make_shared<os::linux_os::LinuxCpuTopology>();
  std::optional<std::chrono::milliseconds> listen;
  int pairs = 0;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      // As many processors as threads: the product never runs more threads than processors.
      const auto threads = static_cast<std::size_t>(std::stoul(argv[++i]));
      auto fixed = std::make_shared<os::sim::SimCpuTopology>();
      fixed->set_physical_cores(threads);
      fixed->set_logical_processors(threads);
      cpu = fixed;
    } else if (arg == "--listen" && i + 1 < argc) {
      listen = std::chrono::milliseconds(std::stol(argv[++i]));
    } else if (arg == "--beside-library" && i + 1 < argc) {
      pairs = std::stoi(argv[++i]);
    } else if (arg == "--force-cpu") {
      environment->set("MARVOLEN_FORCE_CPU", "1");
    } else {
      return usage(argv[0]);
    }
  }
  auto samples = bench::read_wav_16k_mono(argv[2]);
  if (!samples) {
    std::fprintf(stderr, "%s\n", samples.error().c_str());
    return 1;
  }

  RecognitionRuntime runtime;
  runtime.library = whisper_cpp_library();
  runtime.environment = environment;
  runtime.cpu = cpu;
  runtime.locator = ModelLocator{environment, std::make_shared<os::sim::SimProcessInfo>(), {}};
  fixtures::ScopedLogCapture capture(log::Level::Debug);

  auto slot = make_whisper_context_slot();
  auto changed = make_model_changed_flag();
  auto started = std::chrono::steady_clock::now();
  auto loaded = lazy_load_model(runtime, *slot, *changed, {});
  double load_ms = ms_since(started);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().c_str());
    return 1;
  }
  if (listen) {
    runtime.busy = std::make_shared<CpuBusyMeter>(cpu);
    runtime.busy->mark();
    std::this_thread::sleep_for(*listen);
  }
  auto inference = our_inference_ms(runtime, slot, changed, *samples);
  double total_ms = ms_since(started);

  for (const auto& message : capture->messages(log::Level::Info))
    if (message.starts_with("Whisper backend: ")) std::printf("backend: %s\n", message.c_str());
  for (const auto& message : capture->messages(log::Level::Debug))
    if (message.starts_with("Recognition threads: ")) {
      std::printf("threads: %s\n", message.c_str() + 21);
      break;
    }
  // As the engine's runtime read them when it loaded (engine_wait.h).
  for (auto name : {kEngineSpinVariable, kEngineWaitPolicyVariable}) {
    const char* value = std::getenv(name.data());
    std::printf("engine_wait: %s=%s\n", name.data(), value ? value : "(unset)");
  }
  if (!inference) {
    std::fprintf(stderr, "%s\n", inference.error().c_str());
    return 1;
  }
  std::printf("load_ms: %.1f\ninference_ms: %.1f\ntotal_ms: %.1f\npeak_rss_kb: %ld\n", load_ms, *inference, total_ms,
              peak_rss_kb());
  if (pairs > 0) {
    return beside_library(argv[1], runtime, slot, changed, *samples, recognition_thread_count(*cpu), pairs);
  }
  return 0;
}
