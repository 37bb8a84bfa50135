#pragma once
// The one answer to a page's call. Copies share the call: the first resolve or reject wins,
// later ones are ignored, and a call whose last copy goes unanswered fails with
// "Command {} ended without an answer", so a page never waits forever.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "framework/json.h"
#include "support/expected.h"

namespace velloran::framework {

using Answer = Expected<Json, std::string>;

class Responder {
 public:
  // reply runs once, on the thread that answers.
  Responder(std::string command, std::function<void(Answer)> reply);

  void resolve(Json value) const;
  void reject(std::string error) const;
  void answer(Answer answer) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Answers with what the body gives; a body that throws fails the call, not the process.
template <typename Body>
void answer_guarded(const Responder& responder, Body&& body) {
  try {
    responder.answer(std::forward<Body>(body)());
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace velloran::framework
