#include "framework/responder.h"

#include <fmt/format.h>

#include <atomic>

namespace velloran::framework {

struct Responder::State {
  std::string command;
  std::function<void(Answer)> reply;
  std::atomic<bool> answered{false};

  void give(Answer answer) {
    if (answered.exchange(true)) return;
    reply(std::move(answer));
  }
  ~State() {
    if (!answered.load()) give(std::unexpected(fmt::format("Command {} ended without an answer", command)));
  }
};

Responder::Responder(std::string command, std::function<void(Answer)> reply)
    : state_(std::make_shared<State>(std::move(command), std::move(reply))) {}

void Responder::resolve(Json value) const { state_->give(std::move(value)); }
void Responder::reject(std::string error) const { state_->give(std::unexpected(std::move(error))); }
void Responder::answer(Answer answer) const { state_->give(std::move(answer)); }
bool Responder::answered() const { return state_->answered.load(); }

}  // namespace velloran::framework
