// Running transformation bodies in tests: a run by id with optional params, cancel flag and progress, and its
// outcome as text.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

inline Json indent_params(const char* mode, int size) {
  return Json{{"indentConfig", {{"indentMode", mode}, {"indentSize", size}}}};
}

// `progress`, when given, collects every progress report of the run.
inline TransformationOutcome run(std::string_view id, std::string_view text, const Json* params = nullptr,
                                 std::atomic<bool>* cancel = nullptr,
                                 std::vector<std::pair<uint32_t, uint32_t>>* progress = nullptr) {
  std::atomic<bool> own{false};
  TransformationContext ctx{text, cancel ? *cancel : own, params};
  if (progress) ctx.report = [progress](uint32_t c, uint32_t t) { progress->emplace_back(c, t); };
  return run_transformation_body(*transformation_index(id), ctx);
}

// The output text, or the outcome described when there is none.
inline std::string output_of(std::string_view id, std::string_view text, const Json* params = nullptr) {
  const TransformationOutcome o = run(id, text, params);
  if (auto* r = std::get_if<ReplaceText>(&o)) return r->output;
  return describe(o);
}

}  // namespace tw::transform::testing
