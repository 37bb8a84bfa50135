#include "logging/backend_runtime_status.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <variant>

#include "support/utf8.h"

namespace velloran::logging {

namespace {

struct Null {};
struct Container {};
// One value as the reader meets it; a nested object or array is only its kind.
using Value = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Container>;

enum class Member { ActualBackend, LastFallbackReason, GpuFailureCount, SessionForceCpu, Other };

Member member_of(std::string_view key) {
  if (key == "actual_backend") return Member::ActualBackend;
  if (key == "last_fallback_reason") return Member::LastFallbackReason;
  if (key == "gpu_failure_count") return Member::GpuFailureCount;
  if (key == "session_force_cpu") return Member::SessionForceCpu;
  return Member::Other;
}

std::optional<std::uint32_t> as_count(const Value& value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (auto* u = std::get_if<std::uint64_t>(&value); u && *u <= kMax) return static_cast<std::uint32_t>(*u);
  if (auto* i = std::get_if<std::int64_t>(&value); i && *i >= 0 && *i <= kMax) return static_cast<std::uint32_t>(*i);
  return std::nullopt;
}

// Builds the record from the parser's events; returning false stops the parse as invalid.
class StatusReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<BackendRuntimeStatus> result() const {
    if (array_form_ && index_ != 4) return std::nullopt;
    if (!seen_[0] || !seen_[2] || !seen_[3]) return std::nullopt;
    return status_;
  }

  bool null() override { return value(Null{}); }
  bool boolean(bool v) override { return value(v); }
  bool number_integer(number_integer_t v) override { return value(std::int64_t{v}); }
  bool number_unsigned(number_unsigned_t v) override { return value(std::uint64_t{v}); }
  bool number_float(number_float_t v, const string_t&) override { return value(double{v}); }
  bool string(string_t& v) override { return value(std::move(v)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return --depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool key(string_t& k) override {
    if (depth_ == 1) member_ = member_of(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool open(bool array) {
    if (depth_ == 0) {
      array_form_ = array;
      ++depth_;
      return true;
    }
    bool accepted = depth_ > 1 || value(Container{});
    ++depth_;
    return accepted;
  }

  bool value(Value v) {
    if (depth_ == 0) return false;  // the whole document must be the record
    if (depth_ > 1) return true;    // inside a value the record does not read
    Member member = member_;
    if (array_form_) {
      if (index_ >= 4) return false;
      member = static_cast<Member>(index_++);
    }
    if (member == Member::Other) return true;
    auto slot = static_cast<std::size_t>(member);
    if (seen_[slot]) return false;
    seen_[slot] = true;
    switch (member) {
      case Member::ActualBackend:
        if (auto* s = std::get_if<std::string>(&v)) return status_.actual_backend = std::move(*s), true;
        return false;
      case Member::LastFallbackReason:
        if (std::holds_alternative<Null>(v)) return true;
        if (auto* s = std::get_if<std::string>(&v)) return status_.last_fallback_reason = std::move(*s), true;
        return false;
      case Member::GpuFailureCount:
        if (auto count = as_count(v)) return status_.gpu_failure_count = *count, true;
        return false;
      case Member::SessionForceCpu:
        if (auto* b = std::get_if<bool>(&v)) return status_.session_force_cpu = *b, true;
        return false;
      case Member::Other: return true;
    }
    return false;
  }

  int depth_ = 0;
  bool array_form_ = false;
  std::size_t index_ = 0;
  Member member_ = Member::Other;
  bool seen_[4] = {};
  BackendRuntimeStatus status_;
};

}  // namespace

std::optional<BackendRuntimeStatus> parse_backend_runtime_status(std::string_view bytes) {
  if (!support::is_valid_utf8(bytes)) return std::nullopt;
  StatusReader reader;
  if (!nlohmann::json::sax_parse(bytes, &reader, nlohmann::json::input_format_t::json, true)) return std::nullopt;
  return reader.result();
}

}  // namespace velloran::logging
