#include "support/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velloran::support;

TEST(FormatF32, ShortestFormsOfThe32BitValue) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.7f, "0.7"},          {1.0f, "1.0"},       {28.0f, "28.0"},           {0.0f, "0.0"},
      {-0.0f, "-0.0"},        {12.5f, "12.5"},     {-3.25f, "-3.25"},         {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},        {1.5e20f, "1.5e20"}, {1e13f, "1e13"},           {9999999.0f, "9999999.0"},
      {1e12f, "1000000000000.0"}, {0.1f, "0.1"},   {16777216.0f, "16777216.0"}, {-2.5e-10f, "-2.5e-10"},
      {3.4028235e38f, "3.4028235e38"},              {1.4e-45f, "1e-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f32(c.value).value(), c.text) << c.text;
}

TEST(FormatF32, NonFiniteHasNoForm) {
  for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(format_f32(v));
    EXPECT_EQ(json_f32(v), "null");
  }
}

TEST(FormatF32, EveryFormReadsBack) {
  for (float v : {0.7f, 1e-6f, 9.99999e-7f, 123456.79f, 1e13f, 0.3333333f, 7e30f}) {
    auto text = format_f32(v).value();
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
  }
}

TEST(JsonString, EscapesOnlyWhatItMust) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"C:\\Models\\m.bin", R"("C:\\Models\\m.bin")"},
      {"say \"hi\"\t", R"("say \"hi\"\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"a/b\x7f caf\xc3\xa9", "\"a/b\x7f caf\xc3\xa9\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out);
}
