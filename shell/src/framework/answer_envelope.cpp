#include "framework/answer_envelope.h"

namespace velloran::framework {

std::string answer_envelope(const Answer& answer) {
  const Json envelope = answer ? Json{{"ok", *answer}} : Json{{"error", answer.error()}};
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velloran::framework
