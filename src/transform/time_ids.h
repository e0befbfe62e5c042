// Unix time and RFC 3339 conversions, and generated UUIDs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "transform/run.h"

namespace tw::transform {

// An instant read from RFC 3339 text: whole seconds since the epoch (rounded down) and the nanoseconds
// after them. A leap second 60 is second 59 with 1,000,000,000 added to the nanoseconds.
struct Rfc3339Timestamp {
  int64_t unix_seconds = 0;
  uint32_t nanoseconds = 0;
  int32_t offset_seconds = 0;  // the offset the text gave, already applied above
  bool operator==(const Rfc3339Timestamp&) const = default;
};

// "Invalid RFC 3339 timestamp: <description>" unless the trimmed text is one RFC 3339 date-time with
// a four-digit year and an offset.
std::variant<Rfc3339Timestamp, std::string> parse_rfc3339_timestamp(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);
struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};
CivilDate civil_from_days(int64_t days);

TransformationOutcome transform_time_unix_seconds_to_rfc3339(TransformationContext& ctx);
TransformationOutcome transform_time_unix_milliseconds_to_rfc3339(TransformationContext& ctx);
TransformationOutcome transform_time_rfc3339_to_unix_seconds(TransformationContext& ctx);
TransformationOutcome transform_time_rfc3339_to_unix_milliseconds(TransformationContext& ctx);
TransformationOutcome transform_generate_uuid_v4(TransformationContext& ctx);
TransformationOutcome transform_generate_uuid_v7(TransformationContext& ctx);

}  // namespace tw::transform
