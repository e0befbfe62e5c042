// One row of a namer's table test: what it shows, the content, and the raw name expected.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "langnaming/naming.h"

namespace tw::langnaming {

struct NamerCase {
  const char* what;
  std::string content;
  std::optional<std::string> name;
};

inline void expect_namer(std::optional<std::string> (*namer)(std::string_view), std::span<const NamerCase> cases) {
  for (const NamerCase& c : cases) EXPECT_EQ(namer(c.content), c.name) << c.what;
}

// A whole file named through the pipeline: hint, then the file name expected.
struct NamedFile {
  const char* what;
  std::string content;
  const char* hint;
  const char* filename;
};

inline void expect_file_names(std::span<const NamedFile> files) {
  for (const NamedFile& f : files) EXPECT_EQ(suggest_file_name(f.content, f.hint).filename, f.filename) << f.what;
}

}  // namespace tw::langnaming
