#include "core/whisper/env_flags.h"

#include <gtest/gtest.h>

#include "os/sim/sim_desktop.h"

namespace velloran::core::whisper {
namespace {

TEST(EnvFlags, ParsingOfTheVariable) {
  struct Case {
    std::optional<std::string> value;
    std::optional<bool> parsed;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"\xff", std::nullopt}, {" TRUE\t", true}, {"Yes", true}, {"1", true},
      {"true", true},               {"on", false},          {"0", false},      {"", false},   {"yes please", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    os::sim::SimEnvironment env;
    if (c.value) env.set("MARVOLEN_FORCE_CPU", *c.value);
    EXPECT_EQ(parse_env_flag(env, "MARVOLEN_FORCE_CPU"), c.parsed);
    EXPECT_EQ(env_flag_enabled(env, "MARVOLEN_FORCE_CPU"), c.parsed.value_or(false));
  }
}

TEST(EnvFlags, SetVariableWinsOverTheSetting) {
  os::sim::SimEnvironment env;
  EXPECT_TRUE(env_flag_no_timestamps(env, true));
  EXPECT_FALSE(env_flag_metal_flash_attn(env, false));
  env.set("MARVOLEN_NO_TIMESTAMPS", "");
  env.set("MARVOLEN_METAL_FLASH_ATTN", "yes");
  EXPECT_FALSE(env_flag_no_timestamps(env, true));
  EXPECT_TRUE(env_flag_metal_flash_attn(env, false));
}

}  // namespace
}  // namespace velloran::core::whisper
