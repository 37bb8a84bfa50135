#pragma once
// What the dictation workflows may touch of the hook runtime: which part of a dictation Escape
// guards, and Escape's cancel request. Everything else of the shared state stays the hook's.

#include <memory>


namespace velloran::platform::windows {

struct HookSharedState;

class DictationHooks {
 public:
  explicit DictationHooks(std::shared_ptr<HookSharedState> shared);

  // recording_active is written before processing_active, so a stop never leaves a moment in
  // which Escape is guarded by neither.
  void set_phase(bool recording_active, bool processing_active);
  void set_recording_active(bool value);
  void set_processing_active(bool value);
  bool recording_active() const;
  bool processing_active() const;

  // Set by Escape while a dictation is guarded.
  bool cancel_requested() const;
  // Clears the request; true when there was one.
  bool take_cancel_request();

 private:
  std::shared_ptr<HookSharedState> shared_;
};

}  // namespace velloran::platform::windows
