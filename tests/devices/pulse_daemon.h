#pragma once
// A private PulseAudio server for tests: a null sink as the default playback device and a pipe
// source as the only microphone, in a folder of its own. Stopped when the owner goes.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace velloran::test_support {

class PulseDaemon {
 public:
  static constexpr const char* kSinkName = "velloran_test_sink";
  static constexpr const char* kMicrophoneDescription = "Velloran-Test-Microphone";
  static constexpr unsigned kMicrophoneRate = 16000;  // mono, signed 16-bit little-endian

  // The failure text says why the server could not run.
  static std::expected<std::unique_ptr<PulseDaemon>, std::string> start();
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // The address clients connect to.
  std::string server() const { return "unix:" + (folder_ / "native").string(); }
  // Samples written here come out of the microphone.
  std::filesystem::path microphone_fifo() const { return folder_ / "mic.fifo"; }

 private:
  explicit PulseDaemon(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string log_tail() const;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace velloran::test_support
