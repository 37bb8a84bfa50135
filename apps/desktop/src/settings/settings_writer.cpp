#include "settings/settings_writer.h"

#include <fmt/format.h>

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

void write_optional(JsonWriter& w, const std::optional<std::string>& text) {
  text ? w.string(*text) : w.raw("null");
}

void write_flag(JsonWriter& w, bool value) { w.raw(value ? "true" : "false"); }

void write_overlay_position(JsonWriter& w, const OverlayPosition& position) {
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

void write_words(JsonWriter& w, const std::vector<std::string>& words) {
  w.open('[');
  for (const auto& word : words) {
    w.entry();
    w.string(word);
  }
  w.close(']');
}

void write_field(JsonWriter& w, Field field, const AppSettings& s) {
  switch (field) {
    case Field::hotkey: return w.string(s.hotkey);
    case Field::recording_mode: return w.string(wire_word(s.recording_mode));
    case Field::selected_microphone: return write_optional(w, s.selected_microphone);
    case Field::model_path: return write_optional(w, s.model_path);
    case Field::selected_model: return w.string(wire_word(s.selected_model));
    case Field::auto_paste: return write_flag(w, s.auto_paste);
    case Field::paste_method: return w.string(wire_word(s.paste_method));
    case Field::clipboard_handling: return w.string(wire_word(s.clipboard_handling));
    case Field::model_unload_timeout: return w.string(wire_word(s.model_unload_timeout));
    case Field::selected_language: return w.string(s.selected_language);
    case Field::audio_feedback: return write_flag(w, s.audio_feedback);
    case Field::audio_feedback_volume: return w.raw(support::json_f32(s.audio_feedback_volume));
    case Field::selected_output_device: return write_optional(w, s.selected_output_device);
    case Field::onboarding_completed: return write_flag(w, s.onboarding_completed);
    case Field::autostart: return write_flag(w, s.autostart);
    case Field::start_hidden: return write_flag(w, s.start_hidden);
    case Field::show_overlay: return write_flag(w, s.show_overlay);
    case Field::check_updates: return write_flag(w, s.check_updates);
    case Field::overlay_position: return write_overlay_position(w, s.overlay_position);
    case Field::history_retention_days: return w.raw(fmt::format("{}", s.history_retention_days));
    case Field::logging_level: return w.string(wire_word(s.logging_level));
    case Field::hardware_acceleration_mode: return w.string(wire_word(s.hardware_acceleration_mode));
    case Field::whisper_no_timestamps: return write_flag(w, s.whisper_no_timestamps);
    case Field::whisper_metal_flash_attn: return write_flag(w, s.whisper_metal_flash_attn);
    case Field::mute_while_recording: return write_flag(w, s.mute_while_recording);
    case Field::silence_gate_level: return w.raw(support::json_f32(s.silence_gate_level));
    case Field::always_on_microphone: return write_flag(w, s.always_on_microphone);
    case Field::context_awareness_enabled: return write_flag(w, s.context_awareness_enabled);
    case Field::custom_words: return write_words(w, s.custom_words);
    case Field::text_post_processing_enabled: return write_flag(w, s.text_post_processing_enabled);
    case Field::text_post_processing_method: return w.string(wire_word(s.text_post_processing_method));
    case Field::lite_mode: return write_flag(w, s.lite_mode);
  }
}

}  // namespace

std::string write_settings_json(const AppSettings& settings, JsonLayout layout) {
  JsonWriter w(layout);
  w.open('{');
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    w.key(kFieldNames[i]);
    write_field(w, static_cast<Field>(i), settings);
  }
  w.close('}');
  return w.take();
}

std::string AppSettings::to_page_json(const AppSettings& settings) {
  return write_settings_json(settings, JsonLayout::Compact);
}

}  // namespace velloran::settings
