// A model held back because it ended the program is offered again when the user chooses a model,
// on the model page or by its path; other settings leave the hold as it is.
#include <gtest/gtest.h>

#include <fstream>

#include "bus/registry.h"
#include "content_fixture.h"
#include "core/audio_service/audio_service.h"
#include "core/whisper/model_marker.h"
#include "sim_audio_system.h"

namespace velloran::commands {
namespace {

using framework::Json;

class HeldModelTest : public ContentFixture {
 protected:
  HeldModelTest() {
    auto parts = audio_.parts(data_dir(), clock_);
    parts.recognition.marker = std::make_shared<core::whisper::ModelMarker>(data_dir() / core::whisper::kModelMarkerFileName);
    auto service = core::audio_service::AudioService::create(std::move(parts));
    EXPECT_TRUE(service.has_value());
    auto guard = shell::coordinator::lock_coordinator(*coordinator_);
    EXPECT_TRUE(guard.has_value());
    auto registry = bus::lock_registry(*(**guard)->registry());
    EXPECT_TRUE(registry.has_value());
    (**registry).register_service(std::move(*service));
  }

  std::filesystem::path hold() const {
    return std::filesystem::path(data_dir() / core::whisper::kModelMarkerFileName) += core::whisper::kModelEndedSuffix;
  }

  fixtures::SimAudioSystem audio_{dir_.path()};
};

TEST_F(HeldModelTest, ChoosingAModelReleasesTheHold) {
  struct Case {
    const char* command;
    Json args;
    bool released;
  };
  const Case cases[] = {
      {"set_selected_model", {{"model", "Small"}}, true},
      {"set_selected_model", {{"model", "Turbo"}}, true},
      {"update_setting", {{"key", "model_path"}, {"value", (dir_.path() / "ggml-small.bin").string()}}, true},
      {"update_setting", {{"key", "selected_language"}, {"value", "de"}}, false},
      // A choice that is refused chose nothing.
      {"set_selected_model", {{"model", "small"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    std::ofstream(hold()) << "a model that ended the program\n";
    (void)call(c.command, c.args);
    EXPECT_EQ(!std::filesystem::exists(hold()), c.released);
  }
}

}  // namespace
}  // namespace velloran::commands
