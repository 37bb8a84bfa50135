#pragma once
// Which model the engine is working with, in a small file of the data folder while a load or a
// transcription runs. An engine that aborts the process (a model it cannot run) turns the file
// into the "ended the program" note (see fatal_signal_note.h), so the next start knows not to try
// that model again until it changes or the user chooses a model: no crash loop. A file left by a
// kill, or by a crash outside the engine, proves nothing.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace velloran::core::whisper {

inline constexpr std::string_view kModelMarkerFileName = "model-in-use";
inline constexpr std::string_view kModelEndedSuffix = ".ended-the-program";

class ModelMarker {
 public:
  explicit ModelMarker(std::filesystem::path file);

  // Removes the file when the last overlapping use ends.
  class Use {
   public:
    ~Use();
    Use(Use&& other) noexcept : marker_(std::exchange(other.marker_, nullptr)) {}
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Use& operator=(Use&&) = delete;

   private:
    friend class ModelMarker;
    explicit Use(ModelMarker* marker) : marker_(marker) {}
    ModelMarker* marker_;
  };

  // Writes the model's path and identity before the engine touches it; a write that fails is
  // only logged.
  Use note(const std::filesystem::path& model);

  // True when an earlier run ended in a fatal signal while the engine held this model file,
  // unchanged since; logs "the model ended the program the last time it ran: {path}" then. A note
  // of another model or of a file that was replaced is cleared, and so is a marker left by a kill
  // or by a crash outside the engine.
  bool ended_the_program(const std::filesystem::path& model);

  // The user chose a model (this one again, or another): the one held back gets its chance again.
  void release_hold();

  // The program ends by its own choice: a load or transcription still running did not end it,
  // so its marker goes, and uses that start from now on note nothing.
  void close();

 private:
  void end_use();
  std::filesystem::path file_;
  std::filesystem::path ended_file_;
  std::mutex mutex_;
  int uses_ = 0;
  bool closed_ = false;
};

}  // namespace velloran::core::whisper
