// Any text as an RFC 3339 date-time, read by the update manifest's reader and by the time
// transformations: neither crashes, what the manifest's reader accepts is a real date-time that the
// transformations read as the same instant, and an instant written back as RFC 3339 reads back the same.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/update/updater.h"
#include "transform/time_ids.h"

namespace {

using namespace tw::transform;

TransformationOutcome run(TransformationOutcome (*body)(TransformationContext&), std::string_view text) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  return body(ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = parse_rfc3339_timestamp(text);
  const auto* instant = std::get_if<Rfc3339Timestamp>(&read);

  if (auto t = tw::parse_rfc3339(text)) {
    if (t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31 || t->hour > 23 || t->minute > 59 ||
        t->second > 60 || t->offset_minutes <= -24 * 60 || t->offset_minutes >= 24 * 60) {
      __builtin_trap();
    }
    (void)tw::format_published_at(*t);
    if (!instant) __builtin_trap();
    const int64_t seconds = days_from_civil(t->year, t->month, t->day) * 86400 + t->hour * 3600 + t->minute * 60 +
                            (t->second == 60 ? 59 : t->second) - int64_t{t->offset_minutes} * 60;
    if (seconds != instant->unix_seconds) __builtin_trap();
  }

  if (!instant) return 0;
  if (instant->nanoseconds >= 2'000'000'000u) __builtin_trap();
  const auto written = run(transform_time_unix_seconds_to_rfc3339, std::to_string(instant->unix_seconds));
  if (const auto* done = std::get_if<ReplaceText>(&written)) {
    const auto again = parse_rfc3339_timestamp(done->output);
    const auto* back = std::get_if<Rfc3339Timestamp>(&again);
    if (!back || back->unix_seconds != instant->unix_seconds || back->nanoseconds != 0) __builtin_trap();
  }
  return 0;
}
