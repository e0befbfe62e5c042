// Runs one transformation body over a text and keeps what it reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "transform/run.h"

namespace tw::transform::testing {

using Body = TransformationOutcome (*)(TransformationContext&);

struct BodyRun {
  std::atomic<bool> cancelled{false};
  std::vector<std::pair<uint32_t, uint32_t>> progress;

  TransformationOutcome operator()(Body body, std::string_view text, const Json* params = nullptr) {
    TransformationContext ctx{text, cancelled, params, [this](uint32_t c, uint32_t t) { progress.emplace_back(c, t); }};
    return body(ctx);
  }
};

// The output of a replace-text outcome, or "failure: <message>" / "message: <message>".
inline std::string outcome_text(const TransformationOutcome& outcome) {
  if (auto* r = std::get_if<ReplaceText>(&outcome)) return r->output;
  if (auto* f = std::get_if<Failure>(&outcome)) return "failure: " + f->message;
  return "message: " + std::get<ShowMessage>(outcome).message;
}

}  // namespace tw::transform::testing
