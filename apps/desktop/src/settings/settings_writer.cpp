#include "settings/settings_writer.h"

#include <fmt/format.h>

#include <type_traits>
#include <variant>
#include <vector>

#include "settings/settings_fields.h"
#include "support/json_text.h"

namespace velloran::settings {

namespace {

// Appends entries to nested objects and arrays, placing commas, line breaks and indentation.
class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout) : indented_(layout == JsonLayout::Indented) {}

  void open(char bracket) {
    out_.push_back(bracket);
    entries_.push_back(0);
  }
  void close(char bracket) {
    bool had_entries = entries_.back() > 0;
    entries_.pop_back();
    if (had_entries) break_line();
    out_.push_back(bracket);
  }
  void key(std::string_view name) {
    entry();
    support::append_json_string(out_, name);
    out_ += indented_ ? ": " : ":";
  }
  void entry() {
    if (entries_.back()++ > 0) out_.push_back(',');
    break_line();
  }

  void string(std::string_view text) { support::append_json_string(out_, text); }
  void raw(std::string_view text) { out_ += text; }
  std::string take() { return std::move(out_); }

 private:
  void break_line() {
    if (!indented_) return;
    out_.push_back('\n');
    out_.append(2 * entries_.size(), ' ');
  }

  bool indented_;
  std::string out_;
  std::vector<int> entries_;
};

// How a value of each member type is written; the enumerations by their wire words.
void write_value(JsonWriter& w, const std::string& text) { w.string(text); }

void write_value(JsonWriter& w, const std::optional<std::string>& text) { text ? w.string(*text) : w.raw("null"); }

void write_value(JsonWriter& w, bool value) { w.raw(value ? "true" : "false"); }

void write_value(JsonWriter& w, float value) { w.raw(support::json_f32(value)); }

void write_value(JsonWriter& w, std::uint32_t value) { w.raw(fmt::format("{}", value)); }

void write_value(JsonWriter& w, const OverlayPosition& position) {
  if (position.kind != OverlayPosition::Kind::Custom) return w.string(wire_word(position));
  w.open('{');
  w.key("custom");
  w.open('{');
  w.key("x");
  w.raw(fmt::format("{}", position.x));
  w.key("y");
  w.raw(fmt::format("{}", position.y));
  w.close('}');
  w.close('}');
}

void write_value(JsonWriter& w, const std::vector<std::string>& words) {
  w.open('[');
  for (const auto& word : words) {
    w.entry();
    w.string(word);
  }
  w.close(']');
}

template <typename E>
  requires std::is_enum_v<E>
void write_value(JsonWriter& w, E value) {
  w.string(wire_word(value));
}

}  // namespace

std::string write_settings_json(const AppSettings& settings, JsonLayout layout) {
  JsonWriter w(layout);
  w.open('{');
  for (const auto& field : kFields) {
    w.key(field.name);
    std::visit([&](auto member) { write_value(w, settings.*member); }, field.member);
  }
  w.close('}');
  return w.take();
}

std::string AppSettings::to_page_json(const AppSettings& settings) {
  return write_settings_json(settings, JsonLayout::Compact);
}

}  // namespace velloran::settings
