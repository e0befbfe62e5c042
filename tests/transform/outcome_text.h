// Runs a transformation by id on a text and prints its outcome in one line, for tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>

#include "transform/catalogue.h"
#include "transform/run.h"

namespace tw::transform::testing {

inline std::string describe(const TransformationOutcome& o) {
  if (auto* r = std::get_if<ReplaceText>(&o)) {
    return "replace[" + r->output + "] " + r->message.value_or("-") + " " + (r->level ? level_name(*r->level) : "-");
  }
  if (auto* s = std::get_if<ShowMessage>(&o)) return "show " + s->message + " " + level_name(s->level);
  return "fail " + std::get<Failure>(o).message;
}

inline TransformationOutcome run_id(std::string_view id, std::string_view text) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  return run_transformation_body(*transformation_index(id), ctx);
}

struct Case {
  const char* id;
  std::string text;
  std::string expected;
};

inline void check_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(describe(run_id(c.id, c.text)), c.expected) << c.id << " on [" << c.text << "]";
}

}  // namespace tw::transform::testing
