// Tables of cases: a transformation by id on a text, and its outcome in one line (format_support.h).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "transform/format_support.h"

namespace tw::transform::testing {

struct Case {
  const char* id;
  std::string text;
  std::string expected;
};

inline void check_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(describe(run(c.id, c.text)), c.expected) << c.id << " on [" << c.text << "]";
}

}  // namespace tw::transform::testing
