#include "core/whisper/model_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "log_capture.h"
#include "os/facilities.h"
#include "os/sim/sim_file_trust.h"
#include "process_slots.h"
#include "rig.h"
#include "settings/paths.h"

namespace velloran::core::whisper::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> small_names = {"ggml-small-q5_1.bin", "small-q5_1.gguf", "ggml-small-q5_1.gguf",
                                              "small-q5_1.bin"};
const std::string turbo_name = "ggml-large-v3-turbo-q5_0.bin";

std::vector<fs::path> in(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<fs::path> out;
  for (const auto& name : names) out.push_back(folder / name);
  return out;
}

void append(std::vector<fs::path>& to, const std::vector<fs::path>& more) { to.insert(to.end(), more.begin(), more.end()); }

class ModelPathTest : public ::testing::Test {
 protected:
  Rig rig;
  std::optional<fs::path> lenient(WhisperModel model = WhisperModel::Small,
                                  std::optional<std::string> model_path = std::nullopt) {
    return resolve_model_path(rig.locator(), model, model_path);
  }
  std::optional<fs::path> strict(WhisperModel model = WhisperModel::Small,
                                 std::optional<std::string> model_path = std::nullopt) {
    return resolve_model_path_for(rig.locator(), model, model_path);
  }
};

// Every candidate place holds a file; each resolution must take them in the documented order.
TEST_F(ModelPathTest, SearchOrderOverEveryPlace) {
  const fs::path app = rig.app_data(), exe = rig.exe_dir(), cwd = rig.cwd();
  std::vector<fs::path> lenient_order;
  append(lenient_order, in(app / "models", small_names));
  lenient_order.push_back(app / "models" / turbo_name);
  append(lenient_order, in(exe / "models", small_names));
  append(lenient_order, in(exe, small_names));
  lenient_order.push_back(exe / "models" / turbo_name);
  lenient_order.push_back(exe / turbo_name);
  append(lenient_order, in(cwd / "models", small_names));
  append(lenient_order, in(cwd / ".", small_names));
  lenient_order.push_back(cwd / "models" / turbo_name);
  lenient_order.push_back(cwd / "." / turbo_name);

  std::vector<fs::path> strict_order;
  for (const auto& path : lenient_order)
    if (path.filename() != turbo_name) strict_order.push_back(path);

  struct Case {
    const char* name;
    bool is_strict;
    const std::vector<fs::path>& order;
  };
  for (const Case& c : {Case{"lenient", false, lenient_order}, Case{"strict", true, strict_order}}) {
    SCOPED_TRACE(c.name);
    for (const auto& path : lenient_order) rig.put_file(path);
    for (const auto& expected : c.order) {
      auto found = c.is_strict ? strict() : lenient();
      ASSERT_TRUE(found.has_value());
      ASSERT_EQ(found->native(), expected.native());
      fs::remove(*found);
    }
    EXPECT_EQ(c.is_strict ? strict() : lenient(), std::nullopt);
  }
}

TEST_F(ModelPathTest, MissingWhisperModelHidesTheSecondVariable) {
  rig.env->set("WHISPER_MODEL", (rig.temp.path() / "missing.bin").string());
  rig.env->set("MARVOLEN_MODEL_PATH", rig.put_file(rig.temp.path() / "other" / "ggml-small-q5_1.bin").string());
  auto setting = rig.put_file(rig.temp.path() / "setting" / "ggml-small-q5_1.bin");
  EXPECT_EQ(lenient(WhisperModel::Small, setting.string()), setting);
  EXPECT_EQ(strict(WhisperModel::Small, setting.string()), setting);
}

TEST_F(ModelPathTest, SecondVariableIsReadWhenTheFirstIsUnsetOrNotUnicode) {
  auto file = rig.put_file(rig.temp.path() / "other" / "ggml-small-q5_1.bin");
  rig.env->set("MARVOLEN_MODEL_PATH", file.string());
  EXPECT_EQ(lenient(), file);
  rig.env->set("WHISPER_MODEL", "\xff\xfe");
  EXPECT_EQ(lenient(), file);
}

TEST_F(ModelPathTest, OverrideFileNameMattersOnlyToTheStrictResolution) {
  auto app_file = rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  struct Case {
    std::string file_name;
    WhisperModel model;
    bool strict_accepts;
  };
  for (const Case& c : {Case{"custom.bin", WhisperModel::Small, false},
                        Case{"GGML-SMALL-Q5_1.BIN", WhisperModel::Small, true},
                        Case{"ggml-small-q5_1.bin", WhisperModel::Turbo, false}}) {
    SCOPED_TRACE(c.file_name);
    auto file = rig.put_file(rig.temp.path() / "override" / c.file_name);
    for (auto variable : {"WHISPER_MODEL", "model_path setting"}) {
      SCOPED_TRACE(variable);
      bool by_env = std::string_view(variable) == "WHISPER_MODEL";
      if (by_env) rig.env->set("WHISPER_MODEL", file.string());
      std::optional<std::string> setting = by_env ? std::nullopt : std::optional(file.string());
      EXPECT_EQ(lenient(c.model, setting), file);
      auto strict_found = strict(c.model, setting);
      if (c.strict_accepts) {
        EXPECT_EQ(strict_found, file);
      } else {
        EXPECT_NE(strict_found, file);
      }
      if (c.model == WhisperModel::Small && !c.strict_accepts) {
        EXPECT_EQ(strict_found, app_file);
      }
      rig.env->unset("WHISPER_MODEL");
    }
    fs::remove(file);
  }
}

TEST_F(ModelPathTest, BlankOrPaddedSettingPathIsNotUsed) {
  auto file = rig.put_file(rig.temp.path() / "setting" / "ggml-small-q5_1.bin");
  EXPECT_EQ(lenient(WhisperModel::Small, " \t "), std::nullopt);
  EXPECT_EQ(lenient(WhisperModel::Small, ""), std::nullopt);
  EXPECT_EQ(lenient(WhisperModel::Small, " " + file.string()), std::nullopt);
  EXPECT_EQ(lenient(WhisperModel::Small, file.string()), file);
}

TEST_F(ModelPathTest, OnlyTheStrictResolutionRefusesAnotherModel) {
  auto turbo = rig.put_file(rig.app_data() / "models" / turbo_name);
  EXPECT_EQ(lenient(WhisperModel::Small), turbo);
  EXPECT_EQ(strict(WhisperModel::Small), std::nullopt);
  auto beside_exe = rig.put_file(rig.exe_dir() / "ggml-small-q5_1.bin");
  EXPECT_EQ(strict(WhisperModel::Small), beside_exe);
  EXPECT_EQ(strict(WhisperModel::Turbo), turbo);
}

TEST_F(ModelPathTest, FoldersAndDanglingLinksAreNotModels) {
  fs::create_directories(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  fs::create_symlink(rig.temp.path() / "nowhere.bin", rig.app_data() / "models" / "small-q5_1.gguf");
  EXPECT_EQ(lenient(), std::nullopt);
  auto target = rig.put_file(rig.temp.path() / "real.bin");
  fs::create_symlink(target, rig.app_data() / "models" / "ggml-small-q5_1.gguf");
  EXPECT_EQ(lenient(), rig.app_data() / "models" / "ggml-small-q5_1.gguf");
}

TEST_F(ModelPathTest, UndeterminedPlacesAreSkipped) {
  rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  rig.put_file(rig.exe_dir() / "ggml-small-q5_1.bin");
  auto in_cwd = rig.put_file(rig.cwd() / "ggml-small-q5_1.bin");
  rig.app_data_known = false;
  rig.process->set_current_exe(std::unexpected(std::string("no exe")));
  EXPECT_EQ(lenient()->native(), (rig.cwd() / "." / "ggml-small-q5_1.bin").native());
  rig.process->set_current_exe(fs::path("velloran"));  // a path without a parent
  EXPECT_EQ(strict()->native(), (rig.cwd() / "." / "ggml-small-q5_1.bin").native());
  rig.process->set_current_dir(std::unexpected(std::string("no cwd")));
  EXPECT_EQ(lenient(), std::nullopt);
  EXPECT_EQ(strict(), std::nullopt);
}

TEST_F(ModelPathTest, SettingsGiveModelAndPath) {
  settings::AppSettings settings;
  settings.selected_model = WhisperModel::Turbo;
  auto turbo = rig.put_file(rig.temp.path() / "elsewhere" / turbo_name);
  settings.model_path = turbo.string();
  EXPECT_EQ(model_path_from_settings(rig.locator(), settings), turbo);
  settings.selected_model = WhisperModel::Small;
  EXPECT_EQ(model_path_from_settings(rig.locator(), settings), std::nullopt);
}

TEST(PathDisplayText, ReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(path_display_text("/models/\xff" "a\xc3\xa9.bin"), "/models/\xef\xbf\xbd" "a\xc3\xa9.bin");
}

}  // namespace
}  // namespace velloran::core::whisper::testing

namespace velloran::core::whisper::testing {
namespace {

TEST(SystemModelLocator, SearchesTheSettingsDataFolder) {
  Rig rig;
  fixtures::forget_data_folder();
  rig.env->set("MARVOLEN_APP_DATA_DIR", rig.app_data().string());
  auto file = rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  auto trust = std::make_shared<os::sim::SimFileTrust>();
  EXPECT_EQ(resolve_model_path(system_model_locator(rig.env, rig.process, trust), WhisperModel::Small, std::nullopt),
            file);
  fixtures::forget_data_folder();
}

TEST(SystemModelLocator, SkipsTheFilesTheGivenTrustRefuses) {
  Rig rig;
  fixtures::forget_data_folder();
  rig.env->set("MARVOLEN_APP_DATA_DIR", rig.app_data().string());
  auto small = rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  auto turbo = rig.put_file(rig.app_data() / "models" / "ggml-large-v3-turbo-q5_0.bin");
  fixtures::ScopedLogCapture capture(log::Level::Warn);

  auto trust = std::make_shared<os::sim::SimFileTrust>();
  trust->refuse(small, "owned by another user");
  EXPECT_EQ(resolve_model_path(system_model_locator(rig.env, rig.process, trust), WhisperModel::Small, std::nullopt),
            turbo);
  EXPECT_TRUE(capture->contains(log::Level::Warn, "Skipping model file " + small.string() + ": owned by another user"));
  fixtures::forget_data_folder();
}

// A path the user or a page names is held to the same rule as a file the search finds.
TEST(SystemModelLocator, ANamedFileTheTrustRefusesIsSkippedWithTheReason) {
  Rig rig;
  fixtures::forget_data_folder();
  rig.env->set("MARVOLEN_APP_DATA_DIR", rig.app_data().string());
  auto own = rig.put_file(rig.app_data() / "models" / "ggml-small-q5_1.bin");
  auto planted = rig.put_file(rig.temp.path() / "shared" / "ggml-small-q5_1.bin");
  auto trust = std::make_shared<os::sim::SimFileTrust>();
  trust->refuse(planted, "owned by another user");
  const auto locator = system_model_locator(rig.env, rig.process, trust);
  const std::string warning = "Skipping model file " + planted.string() + ": owned by another user";
  for (const std::string named_by : {"WHISPER_MODEL", "MARVOLEN_MODEL_PATH", "model_path"}) {
    SCOPED_TRACE(named_by);
    std::optional<std::string> setting;
    if (named_by == "model_path") setting = planted.string();
    else rig.env->set(named_by, planted.string());
    fixtures::ScopedLogCapture capture(log::Level::Warn);
    EXPECT_EQ(resolve_model_path(locator, WhisperModel::Small, setting), own);
    EXPECT_EQ(resolve_model_path_for(locator, WhisperModel::Small, setting), own);
    EXPECT_TRUE(capture->contains(log::Level::Warn, warning));
    rig.env->unset(named_by);
  }
  // With nothing else to load, the error says why the named file was not taken.
  std::filesystem::remove(own);
  EXPECT_EQ(resolve_model_path(locator, WhisperModel::Small, planted.string()), std::nullopt);
  EXPECT_EQ(missing_model_message(locator, planted.string()),
            "No Whisper model path found: the model file " + planted.string() + " was refused: owned by another user");
  EXPECT_EQ(missing_model_message(locator, std::nullopt), "No Whisper model path found");
  fixtures::forget_data_folder();
}

TEST(SystemModelLocator, TheMachinesFacilitiesBringAFileTrust) {
  EXPECT_NE(os::system_facilities().file_trust, nullptr);
}

}  // namespace
}  // namespace velloran::core::whisper::testing
