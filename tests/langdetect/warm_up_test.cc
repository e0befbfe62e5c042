#include "langdetect/warm_up.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "langdetect/detect.h"

namespace tw::langdetect {
namespace {

// The window's first detection may come while the warm-up still builds the lists: both threads
// build or wait for the same lists, and the answers are those of a process without a warm-up.
TEST(DetectionWarmUp, RacesDetectionsWithoutChangingTheirAnswers) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"import os\n\ndef main():\n    print(os.getcwd())\n", "python"},
      {"#!/bin/bash\necho hi | grep h\n", "shell"},
      {"   \n\t", std::nullopt},
  };
  std::thread warm_up(warm_up_detection);
  std::thread other([&] {
    for (const auto& [text, expected] : cases) EXPECT_EQ(detect(text, std::nullopt), expected) << text;
  });
  for (const auto& [text, expected] : cases) EXPECT_EQ(detect(text, std::nullopt), expected) << text;
  warm_up.join();
  other.join();
  warm_up_detection();  // a second warm-up finds everything built
  for (const auto& [text, expected] : cases) EXPECT_EQ(detect(text, std::nullopt), expected) << text;
}

}  // namespace
}  // namespace tw::langdetect
