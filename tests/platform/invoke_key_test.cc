#include "platform/invoke_key.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tw {
namespace {

TEST(InvokeKey, Z85MatchesTheReferenceVector) {
  // The RFC's example: 0x86 0x4F 0xD2 0x6F 0xB5 0x59 0xF7 0x5B encodes as "HelloWorld".
  std::array<uint8_t, 16> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld00000%nSc0");
}

TEST(InvokeKey, EachLaunchGetsAFreshKeyOfTwentyZ85Characters) {
  std::string a = new_invoke_key();
  std::string b = new_invoke_key();
  EXPECT_NE(a, b);
  for (const std::string& key : {a, b}) {
    EXPECT_EQ(key.size(), 20u);
    for (char c : key) EXPECT_NE(std::string_view(kZ85Alphabet).find(c), std::string_view::npos) << key;
  }
}

}  // namespace
}  // namespace tw
