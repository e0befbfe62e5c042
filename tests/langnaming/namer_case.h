// One row of a namer's table test: what it shows, the content, and the raw name expected.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::langnaming {

struct NamerCase {
  const char* what;
  std::string content;
  std::optional<std::string> name;
};

inline void expect_namer(std::optional<std::string> (*namer)(std::string_view), std::span<const NamerCase> cases) {
  for (const NamerCase& c : cases) EXPECT_EQ(namer(c.content), c.name) << c.what;
}

}  // namespace tw::langnaming
