// Runs transformation bodies by id on a context of their own and describes the outcome in one line.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "transform/catalogue.h"
#include "transform/run.h"

namespace tw::transform::testing {

// A replacement puts its output in brackets, then message and level, with "-" for whichever is
// absent, so a bare output x reads "replace[x] - -". The brackets make empty output and outer
// spaces visible.
inline std::string describe_outcome(const TransformationOutcome& o) {
  if (auto* r = std::get_if<ReplaceText>(&o)) {
    return "replace[" + r->output + "] " + r->message.value_or("-") + " " + (r->level ? level_name(*r->level) : "-");
  }
  if (auto* s = std::get_if<ShowMessage>(&o)) return "show " + s->message + " " + level_name(s->level);
  return "fail " + std::get<Failure>(o).message;
}

struct IdCase {
  const char* id;
  std::string text;
  std::string expected;
};

// The id must be in the catalogue, because the index found for it is dereferenced unchecked. The
// cancel flag is local and stays false, so a body run here is never cancelled.
inline TransformationOutcome run_by_id(std::string_view id, std::string_view text, const Json* params = nullptr,
                                      std::vector<std::pair<uint32_t, uint32_t>>* progress = nullptr) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled, params};
  // Without a progress vector, ctx.report keeps its default.
  if (progress) ctx.report = [progress](uint32_t c, uint32_t t) { progress->emplace_back(c, t); };
  return run_transformation_body(*transformation_index(id), ctx);
}

inline void check_id_cases(std::initializer_list<IdCase> cases) {
  for (const IdCase& c : cases) {
    EXPECT_EQ(describe_outcome(run_by_id(c.id, c.text)), c.expected) << c.id << " on [" << c.text << "]";
  }
}

}  // namespace tw::transform::testing
