#include "framework/answer_envelope.h"

namespace velloran::framework {

std::string page_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string answer_envelope(const Answer& answer) {
  return page_json_text(answer ? Json{{"ok", *answer}} : Json{{"error", answer.error()}});
}

}  // namespace velloran::framework
