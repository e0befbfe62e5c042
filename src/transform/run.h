// What every transformation body receives and returns, and the shared ends of a run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bridge.h"

namespace tw::transform {

enum class TransformationLevel { Success = 0, Error = 1, Info = 2 };
const char* level_name(TransformationLevel level);

inline constexpr char kCancelledMessage[] = "Transformation cancelled.";
// No body's output may grow past this: a small input can ask for far more memory than the program has.
inline constexpr std::size_t kOutputLimit = std::size_t{1} << 30;
inline constexpr char kOutputLimitMessage[] = "The output exceeds the 1 GiB limit.";

struct TransformationContext {
  std::string_view text;
  const std::atomic<bool>& cancelled;
  const Json* params = nullptr;  // the request's `params`; null when none
  std::function<void(uint32_t current, uint32_t total)> report;  // never fails towards the body
  uint32_t last_reported = 0;
  std::size_t output_limit = kOutputLimit;  // bytes; tests set a small one

  bool is_cancelled() const { return cancelled.load(std::memory_order_relaxed); }
};

struct ReplaceText {
  std::string output;
  std::optional<std::string> message;
  std::optional<TransformationLevel> level;
};
struct ShowMessage {
  std::string message;
  TransformationLevel level;
};
struct Failure {
  std::string message;
};
using TransformationOutcome = std::variant<ReplaceText, ShowMessage, Failure>;

// The failure "Transformation cancelled." when the flag is set.
std::optional<Failure> ensure_not_cancelled(const TransformationContext& ctx);
ReplaceText choose_transformation_message(std::string_view input, std::string output, std::string done,
                                          std::string already);
TransformationOutcome transformation_outcome(const TransformationContext& ctx, std::string output, std::string done,
                                             std::string already);
TransformationOutcome transformation_output_unless_cancelled(const TransformationContext& ctx, std::string message,
                                                             TransformationLevel level);

// The step of about one event per percent for a walk of `total` units.
struct ProgressSteps {
  uint32_t total;
  uint32_t step;
};
ProgressSteps progress_steps(uint64_t size);
// Reports `current` when it is 0 or at least one step past the last report.
void maybe_report_progress(TransformationContext& ctx, const ProgressSteps& steps, uint32_t current);

// "Invalid <what>: <cause>" unless the trimmed text is an optional sign and decimal digits within 64 bits.
std::variant<int64_t, std::string> parse_decimal_integer(std::string_view text, std::string_view what);

}  // namespace tw::transform
