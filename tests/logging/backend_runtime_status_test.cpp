#include "logging/backend_runtime_status.h"

#include <gtest/gtest.h>

using namespace velloran::logging;

TEST(BackendRuntimeStatus, StrictReader) {
  const BackendRuntimeStatus gpu{"vulkan", "driver lost", 2, false};
  const BackendRuntimeStatus cpu{"cpu", std::nullopt, 0, true};
  struct Case {
    const char* text;
    std::optional<BackendRuntimeStatus> record;
  };
  const Case cases[] = {
      {R"({"actual_backend":"vulkan","last_fallback_reason":"driver lost","gpu_failure_count":2,"session_force_cpu":false})", gpu},
      {" \n{\"session_force_cpu\": true, \"gpu_failure_count\": 0, \"actual_backend\": \"cpu\"}\r\n\t", cpu},
      {R"({"actual_backend":"cpu","last_fallback_reason":null,"gpu_failure_count":0,"session_force_cpu":true})", cpu},
      {R"({"actual_backend":"cpu","gpu_failure_count":0,"session_force_cpu":true,"extra":{"a":[1,{"actual_backend":5}]},"n":null})", cpu},
      {R"({"actual_backend":"cpu","gpu_failure_count":4294967295,"session_force_cpu":true})",
       BackendRuntimeStatus{"cpu", std::nullopt, 4294967295u, true}},
      {R"(["vulkan","driver lost",2,false])", gpu},
      {R"(["cpu",null,0,true])", cpu},
      // Invalid: missing, duplicate, wrong kind or range, trailing content, other documents.
      {R"({"actual_backend":"cpu","gpu_failure_count":0})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":0,"session_force_cpu":true,"actual_backend":"cpu"})", std::nullopt},
      {R"({"actual_backend":"cpu","last_fallback_reason":null,"last_fallback_reason":null,"gpu_failure_count":0,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":-1,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":4294967296,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":1.0,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":"1","session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":0,"session_force_cpu":"true"})", std::nullopt},
      {R"({"actual_backend":null,"gpu_failure_count":0,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":["cpu"],"gpu_failure_count":0,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","last_fallback_reason":3,"gpu_failure_count":0,"session_force_cpu":true})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":0,"session_force_cpu":true} x)", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":0,"session_force_cpu":true}{})", std::nullopt},
      {R"({"actual_backend":"cpu","gpu_failure_count":0,"session_force_cpu":true)", std::nullopt},
      {R"(["cpu",null,0])", std::nullopt},
      {R"(["cpu",null,0,true,1])", std::nullopt},
      {R"(["cpu",0,true])", std::nullopt},
      {R"("cpu")", std::nullopt},
      {"", std::nullopt},
      {"{\"actual_backend\":\"c\xff\",\"gpu_failure_count\":0,\"session_force_cpu\":true}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_backend_runtime_status(c.text), c.record);
  }
  // Valid UTF-8 is required of the whole file, not only of the strings the reader keeps.
  EXPECT_EQ(parse_backend_runtime_status(
                "{\"actual_backend\":\"cpu\",\"gpu_failure_count\":0,\"session_force_cpu\":true} \xff"),
            std::nullopt);
}
