#include "settings/settings_fields.h"

#include <fmt/format.h>

#include <algorithm>

namespace velloran::settings {

namespace {

template <typename E>
JsonRead<E> strict(ValueSource& source) {
  auto read = source.variant(EnumWords<E>::wire, std::nullopt);
  if (!read) return std::unexpected(read.error());
  return static_cast<E>(read->index);
}

JsonRead<OverlayPosition> overlay_position(ValueSource& source) {
  constexpr auto custom = static_cast<std::size_t>(OverlayPosition::Kind::Custom);
  auto read = source.variant(EnumWords<OverlayPosition::Kind>::wire, custom);
  if (!read) return std::unexpected(read.error());
  if (read->index == custom) return OverlayPosition::custom(read->x, read->y);
  return OverlayPosition{static_cast<OverlayPosition::Kind>(read->index)};
}

JsonRead<RecordingMode> recording_mode(ValueSource& source) {
  auto read = source.flag_or_text("a string representing recording mode or a boolean");
  if (!read) return std::unexpected(read.error());
  if (const bool* toggle = std::get_if<bool>(&*read)) return recording_mode_from_bool(*toggle);
  auto mode = recording_mode_from_string(std::get<std::string>(*read));
  if (!mode) return source.fault_at_value(mode.error());
  return *mode;
}

JsonRead<float> f32(ValueSource& source) {
  auto number = source.number("f32");
  if (!number) return std::unexpected(number.error());
  return to_f32(*number);
}

JsonRead<std::uint32_t> u32(ValueSource& source) {
  auto number = source.number("u32");
  if (!number) return std::unexpected(number.error());
  auto value = to_u32(*number);
  if (!value) return source.fault_at_value(value.error());
  return *value;
}

// A word for a lenient reader: only a value that is not a string fails.
template <typename E>
JsonRead<E> lenient(ValueSource& source, std::string_view what, E (*reader)(std::string_view)) {
  auto word = source.text(fmt::format("a string representing {}", what));
  if (!word) return std::unexpected(word.error());
  return reader(*word);
}

template <typename T>
JsonRead<void> store(JsonRead<T> read, T& field) {
  if (!read) return std::unexpected(std::move(read).error());
  field = std::move(*read);
  return {};
}

}  // namespace

std::optional<Field> field_for_key(std::string_view key) {
  if (key == "post_process_enabled") return Field::text_post_processing_enabled;
  if (key == "post_process_method") return Field::text_post_processing_method;
  auto it = std::find(kFieldNames.begin(), kFieldNames.end(), key);
  if (it == kFieldNames.end()) return std::nullopt;
  return static_cast<Field>(it - kFieldNames.begin());
}

AppSettings missing_key_record(bool portable) {
  auto settings = AppSettings::default_settings(portable);
  settings.mute_while_recording = false;
  return settings;
}

JsonRead<void> read_field(Field field, ValueSource& source, AppSettings& s) {
  switch (field) {
    case Field::hotkey: return store(source.text("a string"), s.hotkey);
    case Field::recording_mode: return store(recording_mode(source), s.recording_mode);
    case Field::selected_microphone: return store(source.optional_text(), s.selected_microphone);
    case Field::model_path: return store(source.optional_text(), s.model_path);
    case Field::selected_model: return store(strict<WhisperModel>(source), s.selected_model);
    case Field::auto_paste: return store(source.flag(), s.auto_paste);
    case Field::paste_method:
      return store(lenient(source, "paste method", paste_method_from_string), s.paste_method);
    case Field::clipboard_handling: return store(strict<ClipboardHandling>(source), s.clipboard_handling);
    case Field::model_unload_timeout: return store(strict<ModelUnloadTimeout>(source), s.model_unload_timeout);
    case Field::selected_language: return store(source.text("a string"), s.selected_language);
    case Field::audio_feedback: return store(source.flag(), s.audio_feedback);
    case Field::audio_feedback_volume: return store(f32(source), s.audio_feedback_volume);
    case Field::selected_output_device: return store(source.optional_text(), s.selected_output_device);
    case Field::onboarding_completed: return store(source.flag(), s.onboarding_completed);
    case Field::autostart: return store(source.flag(), s.autostart);
    case Field::start_hidden: return store(source.flag(), s.start_hidden);
    case Field::show_overlay: return store(source.flag(), s.show_overlay);
    case Field::check_updates: return store(source.flag(), s.check_updates);
    case Field::overlay_position: return store(overlay_position(source), s.overlay_position);
    case Field::history_retention_days: return store(u32(source), s.history_retention_days);
    case Field::logging_level: return store(strict<LoggingLevel>(source), s.logging_level);
    case Field::hardware_acceleration_mode:
      return store(strict<HardwareAccelerationMode>(source), s.hardware_acceleration_mode);
    case Field::whisper_no_timestamps: return store(source.flag(), s.whisper_no_timestamps);
    case Field::whisper_metal_flash_attn: return store(source.flag(), s.whisper_metal_flash_attn);
    case Field::mute_while_recording: return store(source.flag(), s.mute_while_recording);
    case Field::silence_gate_level: return store(f32(source), s.silence_gate_level);
    case Field::always_on_microphone: return store(source.flag(), s.always_on_microphone);
    case Field::context_awareness_enabled: return store(source.flag(), s.context_awareness_enabled);
    case Field::custom_words: return store(source.text_list(), s.custom_words);
    case Field::text_post_processing_enabled: return store(source.flag(), s.text_post_processing_enabled);
    case Field::text_post_processing_method:
      return store(lenient(source, "text post-processing method", text_post_processing_method_from_string),
                   s.text_post_processing_method);
    case Field::lite_mode: return store(source.flag(), s.lite_mode);
  }
  return {};
}

}  // namespace velloran::settings
