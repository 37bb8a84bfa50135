#include "commands/model_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "commands/model_catalogue.h"
#include "content_fixture.h"
#include "log_capture.h"
#include "support/log.h"

namespace velloran::commands {
namespace {

using framework::Answer;
using framework::Json;
using settings::WhisperModel;

class ModelCommandsTest : public ContentFixture {
 protected:
  void set_coordinator(WhisperModel model, std::optional<std::string> model_path) {
    auto record = coordinator_settings();
    record.selected_model = model;
    record.model_path = std::move(model_path);
    auto guard = shell::coordinator::lock_coordinator(*coordinator_);
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE((**guard)->update_settings(record).has_value());
  }

  Json downloaded() {
    const Answer models = call("get_available_models");
    EXPECT_TRUE(models.has_value());
    Json flags = Json::array();
    if (models)
      for (const auto& info : *models) flags.push_back(info.at("downloaded"));
    return flags;
  }

  std::filesystem::path app_dir() const { return dir_.path() / "app"; }
  std::filesystem::path cwd() const { return dir_.path() / "cwd"; }
};

TEST_F(ModelCommandsTest, TheCatalogueListsBothModelsInOrder) {
  const Answer models = call("get_available_models");
  ASSERT_TRUE(models.has_value());
  ASSERT_EQ(models->size(), 2u);
  const auto expect_entry = [](const Json& info, const char* id, const char* name, int size, const char* file) {
    EXPECT_EQ(info.at("id"), id);
    EXPECT_EQ(info.at("name"), name);
    EXPECT_EQ(info.at("size_mb"), size);
    EXPECT_EQ(info.at("filename"), file);
    const std::string url = info.at("url");
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_TRUE(url.ends_with(std::string("/") + file)) << url;
    EXPECT_EQ(info.at("downloaded"), false);
  };
  expect_entry((*models)[0], "Small", "Small (190MB, recommended)", 190, "ggml-small-q5_1.bin");
  expect_entry((*models)[1], "Turbo", "Turbo (574MB, maximum quality)", 574, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ((*models)[0].size(), 6u);
}

TEST_F(ModelCommandsTest, FilesAreFoundInEverySearchedPlaceUnderTheirOwnNames) {
  struct Case {
    const char* name;
    std::filesystem::path file;
    Json downloaded;  // Small, Turbo
  };
  const std::vector<Case> cases = {
      {"models folder", models_dir() / "ggml-small-q5_1.bin", {true, false}},
      {"models folder, other known name", models_dir() / "small-q5_1.gguf", {true, false}},
      {"beside the executable", app_dir() / "ggml-large-v3-turbo-q5_0.bin", {false, true}},
      {"executable's models folder", app_dir() / "models" / "ggml-small-q5_1.bin", {true, false}},
      // The search names a hit there as "./file" inside the current folder.
      {"current folder", cwd() / "." / "ggml-small-q5_1.bin", {true, false}},
      {"an unknown name", models_dir() / "ggml-base.bin", {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    place_model_file(c.file);
    EXPECT_EQ(downloaded(), c.downloaded);
    const Json found = c.downloaded[0] ? Json("Small") : Json("Turbo");
    if (c.downloaded[0] != c.downloaded[1]) {
      EXPECT_EQ(call("get_model_path", {{"modelId", found}}), Answer(Json(c.file.string())));
    }
    std::filesystem::remove(c.file);
  }
}

// A file too short for its model, as a download cut off or a wrong file leaves it, is no model:
// the search passes over it to the next place.
TEST_F(ModelCommandsTest, AFileTooShortForItsModelIsPassedOver) {
  const auto& small = *catalogue_entry("Small");
  place_model_file(models_dir() / "ggml-small-q5_1.bin", small.minimum_size - 1);
  EXPECT_EQ(downloaded(), Json({false, false}));
  EXPECT_EQ(call("get_model_path", {{"modelId", "Small"}}), Answer(Json((models_dir() / "ggml-small-q5_1.bin").string())));

  const auto whole = app_dir() / "models" / "small-q5_1.gguf";
  place_model_file(whole, small.minimum_size);
  EXPECT_EQ(downloaded(), Json({true, false}));
  EXPECT_EQ(call("get_model_path", {{"modelId", "Small"}}), Answer(Json(whole.string())));
}

TEST_F(ModelCommandsTest, AStoredPathCountsOnlyForItsOwnModel) {
  const auto elsewhere = dir_.path() / "elsewhere";
  place_model_file(elsewhere / "ggml-large-v3-turbo-q5_0.bin");
  place_model_file(elsewhere / "mine.bin");
  auto record = coordinator_settings();
  record.model_path = (elsewhere / "ggml-large-v3-turbo-q5_0.bin").string();
  run_with(record);
  EXPECT_EQ(downloaded(), Json({false, true}));

  record.model_path = (elsewhere / "mine.bin").string();
  run_with(record);
  EXPECT_EQ(downloaded(), Json({false, false}));

  // The environment's path wins, for the model it names.
  desktop_.environment().set("WHISPER_MODEL", (elsewhere / "ggml-large-v3-turbo-q5_0.bin").string());
  EXPECT_EQ(downloaded(), Json({false, true}));
}

// Another user's file in a shared folder is no model, whoever names it.
TEST_F(ModelCommandsTest, APageSetPathToAPlantedFileIsRefusedWithTheReason) {
  const auto planted = dir_.path() / "shared" / "ggml-small-q5_1.bin";
  place_model_file(planted);
  desktop_.file_trust().refuse(planted, "owned by another user");
  ASSERT_TRUE(call("update_setting", {{"key", "model_path"}, {"value", planted.string()}}).has_value());
  ASSERT_EQ(file_settings().model_path, planted.string());

  fixtures::ScopedLogCapture capture(log::Level::Warn);
  EXPECT_EQ(downloaded(), Json({false, false}));
  EXPECT_EQ(call("get_model_path", {{"modelId", "Small"}}), Answer(Json((models_dir() / "ggml-small-q5_1.bin").string())));
  EXPECT_TRUE(capture->contains(log::Level::Warn, "Skipping model file " + planted.string() + ": owned by another user"));
}

TEST_F(ModelCommandsTest, TheSelectedModelFollowsTheFileInUse) {
  struct Case {
    WhisperModel selected;
    std::optional<std::string> model_path;
    const char* answer;
  };
  const Case cases[] = {
      {WhisperModel::Small, std::nullopt, "Small"},
      {WhisperModel::Turbo, std::nullopt, "Turbo"},
      {WhisperModel::Small, "/m/GGML-LARGE-V3-TURBO-Q5_0.BIN", "Turbo"},
      {WhisperModel::Turbo, "/m/small-q5_1.gguf", "Small"},
      {WhisperModel::Turbo, "/m/unknown.bin", "Turbo"},
      {WhisperModel::Small, "/m/", "Small"},
  };
  for (const auto& c : cases) {
    set_coordinator(c.selected, c.model_path);
    EXPECT_EQ(call("get_selected_model"), Answer(Json(c.answer))) << c.model_path.value_or("none");
  }
}

TEST_F(ModelCommandsTest, SelectingAModelStoresItsFileOrWhereItWillBe) {
  EXPECT_EQ(call("set_selected_model", {{"model", "Turbo"}}), Answer(Json(nullptr)));
  auto stored = coordinator_settings();
  EXPECT_EQ(stored.selected_model, WhisperModel::Turbo);
  EXPECT_EQ(stored.model_path, (models_dir() / "ggml-large-v3-turbo-q5_0.bin").string());
  EXPECT_EQ(file_settings().model_path, stored.model_path);

  const auto present = app_dir() / "models" / "ggml-small-q5_1.bin";
  place_model_file(present);
  EXPECT_EQ(call("set_selected_model", {{"model", "Small"}}), Answer(Json(nullptr)));
  stored = coordinator_settings();
  EXPECT_EQ(stored.selected_model, WhisperModel::Small);
  EXPECT_EQ(stored.model_path, present.string());
  // The settings page keeps its own record of the choice.
  EXPECT_TRUE(emitted("settings-changed").empty());
}

TEST_F(ModelCommandsTest, IdentifiersAreExact) {
  const auto before = coordinator_settings();
  EXPECT_EQ(call("set_selected_model", {{"model", "small"}}),
            Answer(std::unexpected(std::string(R"(Invalid model: "small")"))));
  EXPECT_EQ(call("get_model_path", {{"modelId", "turbo"}}),
            Answer(std::unexpected(std::string("Invalid model id: turbo"))));
  EXPECT_EQ(call("get_model_path", {{"modelId", "Small "}}),
            Answer(std::unexpected(std::string("Invalid model id: Small "))));
  EXPECT_EQ(coordinator_settings(), before);
}

TEST_F(ModelCommandsTest, WithNoFileAnywhereThePathIsInTheModelsFolderWhichIsMade) {
  ASSERT_FALSE(std::filesystem::exists(models_dir()));
  EXPECT_EQ(call("get_model_path", {{"modelId", "Turbo"}}),
            Answer(Json((models_dir() / "ggml-large-v3-turbo-q5_0.bin").string())));
  EXPECT_TRUE(std::filesystem::is_directory(models_dir()));
}

TEST_F(ModelCommandsTest, AModelsFolderThatCannotBeMade) {
  place_model_file(models_dir());  // a file where the folder belongs
  const Answer path = call("get_model_path", {{"modelId", "Small"}});
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().rfind("Failed to get models directory: ", 0), 0u) << path.error();

  // Selecting still works; the path is then cleared.
  set_coordinator(WhisperModel::Turbo, "/old/ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(call("set_selected_model", {{"model", "Small"}}), Answer(Json(nullptr)));
  EXPECT_EQ(coordinator_settings().selected_model, WhisperModel::Small);
  EXPECT_EQ(coordinator_settings().model_path, std::nullopt);
}

TEST_F(ModelCommandsTest, ACoordinatorThatCannotStoreFailsTheSelection) {
  coordinator_save_fails_ = true;
  EXPECT_EQ(call("set_selected_model", {{"model", "Small"}}),
            Answer(std::unexpected(std::string("Failed to update coordinator settings: Settings error: disk full"))));
}

}  // namespace
}  // namespace velloran::commands
