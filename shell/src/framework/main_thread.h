#pragma once
// The thread the application's loop runs on, marked by the application while it lives (the GTK
// application and the tests' fake), so that work which must run there can require it.

#include <thread>

namespace velloran::framework {

class MainThreadMark {
 public:
  // Marks the calling thread; the mark before comes back when this one goes.
  MainThreadMark();
  ~MainThreadMark();
  MainThreadMark(const MainThreadMark&) = delete;
  MainThreadMark& operator=(const MainThreadMark&) = delete;

 private:
  std::thread::id before_;
};

// A broken invariant (support/invariant.h) on any thread but the marked one, or with none marked.
void require_main_thread();

}  // namespace velloran::framework
