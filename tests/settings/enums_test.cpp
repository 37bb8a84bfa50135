#include "settings/enums.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "strict_enum_word.h"
#include "support/expected.h"
#include "support/log.h"

using namespace velloran;
using namespace velloran::settings;

namespace {

// Every wire word reads back as its own variant through the strict reader.
template <typename E>
void expect_wire_words_read_back() {
  const auto& words = EnumWords<E>::wire;
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto variant = static_cast<E>(i);
    EXPECT_EQ(fixtures::strict_from_word<E>(wire_word(variant)), variant) << words[i];
  }
}

struct LogLine {
  log::Level level;
  std::string message;
};

}  // namespace

TEST(Enums, WireWordsReadBackStrictly) {
  expect_wire_words_read_back<WhisperModel>();
  expect_wire_words_read_back<ClipboardHandling>();
  expect_wire_words_read_back<ModelUnloadTimeout>();
  expect_wire_words_read_back<OverlayPosition::Kind>();
  expect_wire_words_read_back<LoggingLevel>();
  expect_wire_words_read_back<HardwareAccelerationMode>();
  EXPECT_EQ(wire_word(OverlayPosition::custom(1, 2)), "custom");
  EXPECT_EQ(wire_word(PasteMethod::NativeInjection), "native_injection");
  EXPECT_EQ(wire_word(TextPostProcessingMethod::NlpRule), "nlprule");
  EXPECT_EQ(wire_word(RecordingMode::PushToTalk), "push_to_talk");
}

TEST(Enums, StrictReadersRefuseAnyOtherSpelling) {
  struct Case {
    Expected<std::size_t, std::string> result;
    const char* message;
  };
  auto index = [](auto r) -> Expected<std::size_t, std::string> {
    if (!r) return forward_error(r);
    return static_cast<std::size_t>(*r);
  };
  const Case cases[] = {
      {index(fixtures::strict_from_word<WhisperModel>("Small")), "unknown variant `Small`, expected `small` or `turbo`"},
      {index(fixtures::strict_from_word<WhisperModel>(" small")), "unknown variant ` small`, expected `small` or `turbo`"},
      {index(fixtures::strict_from_word<ClipboardHandling>("")), "unknown variant ``, expected `dont_modify` or `copy_to_clipboard`"},
      {index(fixtures::strict_from_word<ModelUnloadTimeout>("1m")),
       "unknown variant `1m`, expected one of `immediately`, `one_minute`, `five_minutes`, `thirty_minutes`, `never`"},
      {index(fixtures::strict_from_word<OverlayPosition::Kind>("top")),
       "unknown variant `top`, expected one of `center`, `top_center`, `bottom_center`, `custom`"},
      {index(fixtures::strict_from_word<LoggingLevel>("INFO")),
       "unknown variant `INFO`, expected one of `error`, `warn`, `info`, `debug`"},
      {index(fixtures::strict_from_word<HardwareAccelerationMode>("gpu")), "unknown variant `gpu`, expected `auto` or `cpu_only`"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result) << c.message;
    EXPECT_EQ(c.result.error(), c.message);
  }
}

TEST(Enums, RecordingModeFoldsCaseAndRefusesUnknownWords) {
  const std::pair<const char*, Expected<RecordingMode, std::string>> cases[] = {
      {"Toggle", RecordingMode::Toggle},
      {"PUSH_TO_TALK", RecordingMode::PushToTalk},
      {"PushToTalk", RecordingMode::PushToTalk},
      {"PUSHTOTAL\u212A", RecordingMode::PushToTalk},  // the Kelvin sign lower-cases to k
      {"hold", std::unexpected("unknown variant `hold`, expected `push_to_talk` or `toggle`")},
      {"", std::unexpected("unknown variant ``, expected `push_to_talk` or `toggle`")},
      {"push-to-talk", std::unexpected("unknown variant `push-to-talk`, expected `push_to_talk` or `toggle`")},
  };
  fixtures::ScopedLogCapture capture;
  for (const auto& [word, expected] : cases) EXPECT_EQ(recording_mode_from_string(word), expected) << word;
  EXPECT_EQ(recording_mode_from_bool(true), RecordingMode::Toggle);
  EXPECT_EQ(recording_mode_from_bool(false), RecordingMode::PushToTalk);
  EXPECT_TRUE(capture->records().empty());
}

TEST(Enums, PasteMethodIsLenient) {
  const std::string migrated = "[SETTINGS] Migrating deprecated DirectInput paste method to CtrlV";
  struct Case {
    const char* word;
    PasteMethod expected;
    std::optional<LogLine> line;
  };
  const Case cases[] = {
      {"Ctrl_V", PasteMethod::CtrlV, std::nullopt},
      {"CTRLV", PasteMethod::CtrlV, std::nullopt},
      {"ctrlv", PasteMethod::CtrlV, std::nullopt},
      {"Smart", PasteMethod::Smart, std::nullopt},
      {"ShiftInsert", PasteMethod::ShiftInsert, std::nullopt},
      {"shift_insert", PasteMethod::ShiftInsert, std::nullopt},
      {"Direct", PasteMethod::Direct, std::nullopt},
      {"NativeInjection", PasteMethod::NativeInjection, std::nullopt},
      {"native_injection", PasteMethod::NativeInjection, std::nullopt},
      {"None", PasteMethod::None, std::nullopt},
      {"DirectInput", PasteMethod::CtrlV, LogLine{log::Level::Info, migrated}},
      {"DIRECT_INPUT", PasteMethod::CtrlV, LogLine{log::Level::Info, migrated}},
      {" ctrl_v", PasteMethod::Smart,
       LogLine{log::Level::Warn, "[SETTINGS] Unknown paste method ' ctrl_v', defaulting to Smart"}},
      {"ctrl-v", PasteMethod::Smart,
       LogLine{log::Level::Warn, "[SETTINGS] Unknown paste method 'ctrl-v', defaulting to Smart"}},
      {"", PasteMethod::Smart, LogLine{log::Level::Warn, "[SETTINGS] Unknown paste method '', defaulting to Smart"}},
  };
  for (const auto& c : cases) {
    fixtures::ScopedLogCapture capture;
    EXPECT_EQ(paste_method_from_string(c.word), c.expected) << c.word;
    auto records = capture->records();
    ASSERT_EQ(records.size(), c.line ? 1u : 0u) << c.word;
    if (c.line) {
      EXPECT_EQ(records[0].level, c.line->level);
      EXPECT_EQ(records[0].message, c.line->message);
      EXPECT_EQ(records[0].target, "marvolen::settings");
    }
  }
  // Every log name reads back as its variant.
  for (std::size_t i = 0; i < EnumWords<PasteMethod>::log.size(); ++i)
    EXPECT_EQ(paste_method_from_string(EnumWords<PasteMethod>::log[i]), static_cast<PasteMethod>(i));
}

TEST(Enums, TextPostProcessingMethodIsLenient) {
  const std::tuple<const char*, TextPostProcessingMethod, const char*> cases[] = {
      {"auto", TextPostProcessingMethod::Auto, nullptr},
      {"Nlprule", TextPostProcessingMethod::NlpRule, nullptr},
      {"REGEX", TextPostProcessingMethod::Regex, nullptr},
      {"nlp_rule", TextPostProcessingMethod::Auto,
       "[SETTINGS] Unknown text post-processing method 'nlp_rule', defaulting to Auto"},
      {"", TextPostProcessingMethod::Auto, "[SETTINGS] Unknown text post-processing method '', defaulting to Auto"},
  };
  for (const auto& [word, expected, warning] : cases) {
    fixtures::ScopedLogCapture capture;
    EXPECT_EQ(text_post_processing_method_from_string(word), expected) << word;
    auto warnings = capture->messages(log::Level::Warn, "marvolen::settings");
    EXPECT_EQ(warnings, warning ? std::vector<std::string>{warning} : std::vector<std::string>{}) << word;
  }
}

TEST(Enums, LogNames) {
  EXPECT_EQ(log_name(RecordingMode::PushToTalk), "PushToTalk");
  EXPECT_EQ(log_name(WhisperModel::Turbo), "Turbo");
  EXPECT_EQ(log_name(PasteMethod::ShiftInsert), "ShiftInsert");
  EXPECT_EQ(log_name(ClipboardHandling::CopyToClipboard), "CopyToClipboard");
  EXPECT_EQ(log_name(LoggingLevel::Warn), "Warn");
  EXPECT_EQ(log_name(HardwareAccelerationMode::CpuOnly), "CpuOnly");
}

TEST(Enums, ModelFileNames) {
  const std::pair<const char*, std::optional<WhisperModel>> cases[] = {
      {"GGML-SMALL-Q5_1.BIN", WhisperModel::Small},
      {"small-q5_1.gguf", WhisperModel::Small},
      {"ggml-small-q5_1.gguf", WhisperModel::Small},
      {"Small-Q5_1.Bin", WhisperModel::Small},
      {"ggml-large-v3-turbo-q5_0.bin", WhisperModel::Turbo},
      {"ggml-large-v3-turbo-q5_0.gguf", std::nullopt},
      {"ggml-small-q5_1.bin ", std::nullopt},
      {"models/ggml-small-q5_1.bin", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, model] : cases) EXPECT_EQ(whisper_model_from_file_name(name), model) << name;
  EXPECT_FALSE(whisper_model_matches_file_name(WhisperModel::Turbo, "ggml-small-q5_1.bin"));
  EXPECT_TRUE(whisper_model_matches_file_name(WhisperModel::Small, "Small-Q5_1.Bin"));
  EXPECT_EQ(whisper_model_file_names(WhisperModel::Small).front(), "ggml-small-q5_1.bin");
  EXPECT_EQ(whisper_model_file_names(WhisperModel::Turbo).front(), "ggml-large-v3-turbo-q5_0.bin");
}
