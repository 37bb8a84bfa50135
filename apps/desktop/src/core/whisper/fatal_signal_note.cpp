#include "core/whisper/fatal_signal_note.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace velloran::core::whisper {

namespace {

constexpr std::array kFatalSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Read by the handler, so plain buffers and a lock-free flag; writers take the mutex.
struct NoteSlot {
  std::mutex writers;
  std::atomic<bool> armed{false};
  char in_use[PATH_MAX] = {};
  char ended[PATH_MAX] = {};
  std::array<struct sigaction, kFatalSignals.size()> previous{};
  bool installed = false;
};

NoteSlot& slot() {
  static NoteSlot instance;
  return instance;
}

bool copy_path(char (&into)[PATH_MAX], const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= PATH_MAX) return false;
  std::memcpy(into, text.c_str(), text.size() + 1);
  return true;
}

extern "C" void on_fatal_signal(int signal_number) {
  NoteSlot& note = slot();
  if (note.armed.load()) ::rename(note.in_use, note.ended);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == signal_number) ::sigaction(signal_number, &note.previous[i], nullptr);
  // Blocked while this handler runs, so it arrives once the handler returns, with the old action.
  ::raise(signal_number);
}

}  // namespace

void install_fatal_signal_note() {
  NoteSlot& note = slot();
  std::lock_guard lock(note.writers);
  // A second install would keep this handler as the one to hand on to.
  if (std::exchange(note.installed, true)) return;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &note.previous[i]);
}

void arm_fatal_signal_note(const std::filesystem::path& in_use, const std::filesystem::path& ended) {
  NoteSlot& note = slot();
  std::lock_guard lock(note.writers);
  note.armed.store(false);
  if (copy_path(note.in_use, in_use) && copy_path(note.ended, ended)) note.armed.store(true);
}

void disarm_fatal_signal_note() {
  NoteSlot& note = slot();
  std::lock_guard lock(note.writers);
  note.armed.store(false);
}

}  // namespace velloran::core::whisper
