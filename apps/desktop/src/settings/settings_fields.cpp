#include "settings/settings_fields.h"

#include <fmt/format.h>

#include <filesystem>
#include <type_traits>

#include "support/expected.h"

namespace velloran::settings {

namespace {

template <typename E>
JsonRead<E> strict(ValueSource& source) {
  auto read = source.variant(EnumWords<E>::wire, std::nullopt);
  if (!read) return forward_error(read);
  return static_cast<E>(read->index);
}

JsonRead<OverlayPosition> overlay_position(ValueSource& source) {
  constexpr auto custom = static_cast<std::size_t>(OverlayPosition::Kind::Custom);
  auto read = source.variant(EnumWords<OverlayPosition::Kind>::wire, custom);
  if (!read) return forward_error(read);
  if (read->index == custom) return OverlayPosition::custom(read->x, read->y);
  return OverlayPosition{static_cast<OverlayPosition::Kind>(read->index)};
}

JsonRead<RecordingMode> recording_mode(ValueSource& source) {
  auto read = source.flag_or_text("a string representing recording mode or a boolean");
  if (!read) return forward_error(read);
  if (const bool* toggle = std::get_if<bool>(&*read)) return recording_mode_from_bool(*toggle);
  auto mode = recording_mode_from_string(std::get<std::string>(*read));
  if (!mode) return source.fault_at_value(mode.error());
  return *mode;
}

JsonRead<float> f32(ValueSource& source) {
  auto number = source.number("f32");
  if (!number) return forward_error(number);
  return to_f32(*number);
}

JsonRead<std::uint32_t> u32(ValueSource& source) {
  auto number = source.number("u32");
  if (!number) return forward_error(number);
  auto value = to_u32(*number);
  if (!value) return source.fault_at_value(value.error());
  return *value;
}

// A word for a lenient reader: only a value that is not a string fails.
template <typename E>
JsonRead<E> lenient(ValueSource& source, std::string_view what, E (*reader)(std::string_view)) {
  auto word = source.text(fmt::format("a string representing {}", what));
  if (!word) return forward_error(word);
  return reader(*word);
}

// How a value of each member type is read; the enumerations by their own readers.
template <typename T>
struct As {};

JsonRead<std::string> read_as(ValueSource& source, As<std::string>) { return source.text("a string"); }
JsonRead<std::optional<std::string>> read_as(ValueSource& source, As<std::optional<std::string>>) {
  return source.optional_text();
}
JsonRead<bool> read_as(ValueSource& source, As<bool>) { return source.flag(); }
JsonRead<float> read_as(ValueSource& source, As<float>) { return f32(source); }
JsonRead<std::uint32_t> read_as(ValueSource& source, As<std::uint32_t>) { return u32(source); }
JsonRead<std::vector<std::string>> read_as(ValueSource& source, As<std::vector<std::string>>) {
  return source.text_list();
}
JsonRead<RecordingMode> read_as(ValueSource& source, As<RecordingMode>) { return recording_mode(source); }
JsonRead<OverlayPosition> read_as(ValueSource& source, As<OverlayPosition>) { return overlay_position(source); }
JsonRead<PasteMethod> read_as(ValueSource& source, As<PasteMethod>) {
  return lenient(source, "paste method", paste_method_from_string);
}
JsonRead<TextPostProcessingMethod> read_as(ValueSource& source, As<TextPostProcessingMethod>) {
  return lenient(source, "text post-processing method", text_post_processing_method_from_string);
}
template <typename E>
  requires std::is_enum_v<E>
JsonRead<E> read_as(ValueSource& source, As<E>) {
  return strict<E>(source);
}

}  // namespace

std::optional<std::size_t> field_for_key(std::string_view key) {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (key == kFields[i].name || (!kFields[i].older_name.empty() && key == kFields[i].older_name)) return i;
  return std::nullopt;
}

void select_model_of_path(AppSettings& settings) {
  if (!settings.model_path) return;
  const auto file_name = std::filesystem::path(*settings.model_path).filename().string();
  if (auto model = whisper_model_from_file_name(file_name)) settings.selected_model = *model;
}

AppSettings missing_key_record(bool portable) {
  auto settings = AppSettings::default_settings(portable);
  settings.mute_while_recording = false;
  return settings;
}

JsonRead<void> read_field(std::size_t index, ValueSource& source, AppSettings& settings) {
  return std::visit(
      [&]<typename T>(T AppSettings::*member) -> JsonRead<void> {
        auto read = read_as(source, As<T>{});
        if (!read) return forward_error(std::move(read));
        settings.*member = std::move(*read);
        return {};
      },
      kFields[index].member);
}

}  // namespace velloran::settings
