/*
 * Turns what a transformation body produced into its outcome, and holds the helpers bodies share
 * for cancelling, progress and reading integers. The cancel flag is looked at once more when the
 * outcome is made, so a cancelled run fails even if its work was finished. For progress,
 * progress_steps() fixes the total and step once, and maybe_report_progress() then thins the calls
 * using the last reported count in the context.
 */
#include "transform/run.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tw::transform {

const char* level_name(TransformationLevel level) {
  switch (level) {
    case TransformationLevel::Success: return "success";
    case TransformationLevel::Error: return "error";
    case TransformationLevel::Info: return "info";
  }
  // Reached only for a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new level is left out.
  return "info";
}

std::optional<Failure> ensure_not_cancelled(const TransformationContext& ctx) {
  if (ctx.is_cancelled()) return Failure{kCancelledMessage};
  return std::nullopt;
}

ReplaceText choose_transformation_message(std::string_view input, std::string output, std::string done,
                                          std::string already) {
  // Must be settled before `output` is moved into the result, as a moved-from string can no longer
  // be compared.
  const bool unchanged = output == input;
  return ReplaceText{std::move(output), unchanged ? std::move(already) : std::move(done),
                     unchanged ? TransformationLevel::Info : TransformationLevel::Success};
}

TransformationOutcome transformation_outcome(const TransformationContext& ctx, std::string output, std::string done,
                                             std::string already) {
  if (ctx.is_cancelled()) return Failure{kCancelledMessage};
  return choose_transformation_message(ctx.text, std::move(output), std::move(done), std::move(already));
}

TransformationOutcome transformation_output_unless_cancelled(const TransformationContext& ctx, std::string message,
                                                             TransformationLevel level) {
  if (ctx.is_cancelled()) return Failure{kCancelledMessage};
  return ShowMessage{std::move(message), level};
}

ProgressSteps progress_steps(uint64_t size) {
  // An empty input counts as one unit, so the total is never zero, and sizes beyond 32 bits are
  // capped at the largest value.
  const uint32_t total =
      size == 0 ? 1 : static_cast<uint32_t>(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
  // A total of 250 gives a step of 2. Totals below 100 would divide to 0, so the step is held at 1
  // at least.
  return {total, std::max<uint32_t>(total / 100, 1)};
}

void maybe_report_progress(TransformationContext& ctx, const ProgressSteps& steps, uint32_t current) {
  // With a step of 2 and a last report at 4, 5 stays silent and 6 is reported. Zero always passes
  // and resets the last count, which starts a new walk. The subtraction is unsigned, so the count
  // should not fall between calls except to 0.
  if (current != 0 && static_cast<uint32_t>(current - ctx.last_reported) < steps.step) return;
  ctx.last_reported = current;
  if (ctx.report) ctx.report(current, steps.total);
}

std::variant<int64_t, std::string> parse_decimal_integer(std::string_view text, std::string_view what) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  const std::string prefix = "Invalid " + std::string(what) + ": ";
  if (text.empty()) return prefix + "cannot parse integer from empty string";
  std::string_view digits = text;
  // Takes off one sign only, so `+-5` fails the digit check below.
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return prefix + "invalid digit found in string";
  for (char c : digits) {
    if (c < '0' || c > '9') return prefix + "invalid digit found in string";
  }
  // from_chars takes no plus sign.
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  int64_t value = 0;
  // The minus sign is passed along with the digits, so the smallest 64-bit value is read directly
  // and never as a positive number that would not fit.
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return prefix + (text.front() == '-' ? "number too small to fit in target type" : "number too large to fit in target type");
  }
  if (ec != std::errc() || end != number.data() + number.size()) return prefix + "invalid digit found in string";
  return value;
}

}  // namespace tw::transform
