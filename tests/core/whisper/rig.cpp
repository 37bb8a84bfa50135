#include "rig.h"

#include <fstream>

namespace velloran::core::whisper::testing {

Rig::Rig() {
  process->set_current_exe(exe_dir() / "velloran");
  process->set_current_dir(cwd());
}

ModelLocator Rig::locator() const {
  return ModelLocator{env, process, [this]() -> std::optional<std::filesystem::path> {
                        if (!app_data_known) return std::nullopt;
                        return app_data();
                      }};
}

RecognitionRuntime Rig::runtime(std::shared_ptr<RecognitionLibrary> other) const {
  RecognitionRuntime runtime;
  runtime.library = other ? std::move(other) : library;
  runtime.environment = env;
  runtime.cpu = cpu;
  runtime.locator = locator();
  runtime.status = status;
  return runtime;
}

std::filesystem::path Rig::put_file(const std::filesystem::path& path) const {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "model";
  return path;
}

}  // namespace velloran::core::whisper::testing
