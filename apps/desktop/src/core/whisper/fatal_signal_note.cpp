#include "core/whisper/fatal_signal_note.h"

#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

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

// A fault carries a positive code from the kernel; a signal a process sent carries zero or less
// and the sender's id, which is ours when the engine called abort.
bool raised_in_this_process(const siginfo_t* info) {
  return info == nullptr || info->si_code > 0 || info->si_pid == ::getpid();
}

bool on_an_engine_thread() {
  char name[kThreadNameSize] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0) return false;
  return std::memcmp(name, kEngineThreadName.data(), kEngineThreadName.size() + 1) == 0;
}

extern "C" void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  NoteSlot& note = slot();
  // The first fatal signal decides: what the handler handed on to may abort the process in turn.
  if (note.armed.exchange(false) && raised_in_this_process(info) && on_an_engine_thread())
    ::rename(note.in_use, note.ended);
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
  action.sa_sigaction = on_fatal_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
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

EngineAtWork::EngineAtWork() {
  if (::prctl(PR_GET_NAME, previous_name_, 0, 0, 0) != 0) previous_name_[0] = '\0';
  ::prctl(PR_SET_NAME, kEngineThreadName.data(), 0, 0, 0);
}

EngineAtWork::~EngineAtWork() { ::prctl(PR_SET_NAME, previous_name_, 0, 0, 0); }

}  // namespace velloran::core::whisper
