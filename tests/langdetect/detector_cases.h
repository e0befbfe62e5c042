// A table of texts with the answer one detector must give.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "langdetect/custom_detectors.h"

namespace tw::langdetect {

struct DetectorCase {
  const char* what;
  std::string text;
  bool expected;
  bool truncated = false;
};

inline void expect_cases(DetectorFn detector, std::initializer_list<DetectorCase> cases) {
  for (const DetectorCase& c : cases) {
    EXPECT_EQ(detector(c.text, c.truncated), c.expected) << c.what << "\n" << c.text;
  }
}

}  // namespace tw::langdetect
