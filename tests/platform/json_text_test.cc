/*
 * Compares the exact text that float_json_text gives for single doubles and json_text for whole
 * values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/bridge.h"

namespace tw {
namespace {

TEST(JsonText, FloatsTakeTheShortestRoundTripWithAPointOrAnExponent) {
  // 1e-5 is still written out as 0.00001 and 1e15 in full, while 1e-7 and 1e16 take an exponent.
  const std::pair<double, const char*> cases[] = {
      {4.0, "4.0"},       {0.15, "0.15"},     {1e-7, "1e-7"},         {1e20, "1e20"},
      {-2.5e-9, "-2.5e-9"}, {0.0, "0.0"},       {-0.0, "-0.0"},         {1.6, "1.6"},
      {0.0001, "0.0001"}, {1e-5, "0.00001"},  {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {1.5e17, "1.5e17"},
      {34.24, "34.24"},   {123456.0, "123456.0"},
  };
  for (const auto& [value, spelled] : cases) EXPECT_EQ(float_json_text(value), spelled) << value;
}

TEST(JsonText, WritesTheRestAsTheLibraryDoes) {
  Json value = Json::parse(R"({"b":[1,-2,true,null,"x\"y"],"a":{"s":0.5}})");
  // JSON has no NaN, so null is expected in its place.
  value["nan"] = std::numeric_limits<double>::quiet_NaN();
  // A lone 0xE9 is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
  value["bad"] = std::string("caf\xE9");
  EXPECT_EQ(json_text(value), R"({"b":[1,-2,true,null,"x\"y"],"a":{"s":0.5},"nan":null,"bad":"caf)"
                              "\xEF\xBF\xBD"
                              R"("})");
  EXPECT_EQ(json_text(Json::array()), "[]");
  EXPECT_EQ(json_text(Json::object()), "{}");
}

}  // namespace
}  // namespace tw
