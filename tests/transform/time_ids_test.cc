/*
 * Checks the conversions between Unix time and RFC 3339 text in both directions, then the
 * generated version 4 and version 7 UUIDs. The conversion tests feed tables of inputs to one body
 * at a time and compare the output or the failure text, and a round trip ties the two directions
 * together. The UUID tests look at the form of random values and at order and uniqueness within
 * and across threads. The last one drives UuidV7Sequence with chosen clock values and seeds, so
 * that its exact output can be written down.
 */
#include "transform/time_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "transform/run_support.h"

namespace tw::transform {
namespace {

using testing::BodyRun;
using testing::outcome_text;

// One input and what a body must make of it. Both are std::string so that a table can join a
// shared prefix to the part that differs.
struct Conversion {
  std::string input;
  std::string expected;  // the output, or "failure: <message>"
};

// Gives each case a BodyRun of its own, so no progress or cancel flag carries over. EXPECT lets
// the remaining cases run after a mismatch, and the input is printed to tell them apart.
void expect_conversions(testing::Body body, const std::vector<Conversion>& cases) {
  for (const Conversion& c : cases) {
    BodyRun run;
    EXPECT_EQ(outcome_text(run(body, c.input)), c.expected) << "input: " << c.input;
  }
}

// Two kinds of failure meet here. A number that fits in 64 bits but falls outside the years
// -262143 to 262142 is out of range, while one of twenty nines cannot be parsed at all. Years past
// 9999 get a plus sign and negative years a minus, each with at least four digits: one second
// after 9999-12-31T23:59:59Z is +10000-01-01. Whitespace around the number is dropped, including
// the no-break space, but a space inside it is an error.
TEST(UnixToRfc3339, SecondsAcrossTheWholeCalendarRange) {
  const std::string out_of_range = "failure: Unix-seconds value is outside the supported date range.";
  expect_conversions(transform_time_unix_seconds_to_rfc3339,
                     {
                         {"0", "1970-01-01T00:00:00Z"},
                         {"-1", "1969-12-31T23:59:59Z"},
                         {"1700000000", "2023-11-14T22:13:20Z"},
                         {" +42\n", "1970-01-01T00:00:42Z"},
                         {"\u00A0-1\u2003", "1969-12-31T23:59:59Z"},
                         {"951782400", "2000-02-29T00:00:00Z"},
                         {"-11670998400", "1600-02-29T00:00:00Z"},
                         {"253402300799", "9999-12-31T23:59:59Z"},
                         {"253402300800", "+10000-01-01T00:00:00Z"},
                         {"-62167219200", "0000-01-01T00:00:00Z"},
                         {"-62167219201", "-0001-12-31T23:59:59Z"},
                         {"8210266876799", "+262142-12-31T23:59:59Z"},
                         {"-8334601228800", "-262143-01-01T00:00:00Z"},
                         {"8210266876800", out_of_range},
                         {"-8334601228801", out_of_range},
                         {"9223372036854775807", out_of_range},
                         {"-9223372036854775808", out_of_range},
                         {"1.5", "failure: Invalid Unix-seconds value: invalid digit found in string"},
                         {"4 2", "failure: Invalid Unix-seconds value: invalid digit found in string"},
                         {"", "failure: Invalid Unix-seconds value: cannot parse integer from empty string"},
                         {"99999999999999999999",
                          "failure: Invalid Unix-seconds value: number too large to fit in target type"},
                         {"-99999999999999999999",
                          "failure: Invalid Unix-seconds value: number too small to fit in target type"},
                     });
}

// Negative values round down to the second before and keep a positive fraction: -1 is second -1
// plus 999 ms, hence 23:59:59.999. The limits are those of the seconds conversion times 1000, with
// 999 added at the upper end.
TEST(UnixToRfc3339, MillisecondsCountBackFromTheEpoch) {
  const std::string out_of_range = "failure: Unix-milliseconds value is outside the supported date range.";
  expect_conversions(transform_time_unix_milliseconds_to_rfc3339,
                     {
                         {"0", "1970-01-01T00:00:00.000Z"},
                         {"-1", "1969-12-31T23:59:59.999Z"},
                         {"1700000000123", "2023-11-14T22:13:20.123Z"},
                         {"8210266876799999", "+262142-12-31T23:59:59.999Z"},
                         {"-8334601228800000", "-262143-01-01T00:00:00.000Z"},
                         {"8210266876800000", out_of_range},
                         {"-8334601228800001", out_of_range},
                         {"-9223372036854775808", out_of_range},
                         {"x", "failure: Invalid Unix-milliseconds value: invalid digit found in string"},
                     });
}

// The offset is subtracted from the written time: 1970-01-02T00:00:00+23:59 is 86400 - 86340 = 60.
// The minus sign U+2212 works like a hyphen, the letters T and Z may be small, and a space may
// stand for the T.
TEST(Rfc3339ToUnix, OffsetsFractionsLeapDaysAndLeapSeconds) {
  // Fractions round down, so half a second before the epoch is -1, not 0. A leap second counts as
  // the second before it: 23:59:60 gives the same 1483228799 that 23:59:59 would.
  expect_conversions(transform_time_rfc3339_to_unix_seconds,
                     {
                         {"1970-01-01T01:00:00+01:00", "0"},
                         {"1970-01-01T00:00:00-01:00", "3600"},
                         {"1970-01-01T00:00:00\u221201:00", "3600"},
                         {"1970-01-02T00:00:00+23:59", "60"},
                         {"2023-11-14 22:13:20z", "1700000000"},
                         {"  2023-11-14t22:13:20Z\u00A0\n", "1700000000"},
                         {"1969-12-31T23:59:59.5Z", "-1"},
                         {"2016-12-31T23:59:60Z", "1483228799"},
                         {"2000-02-29T00:00:00Z", "951782400"},
                         {"2024-02-29T12:00:00Z", "1709208000"},
                         {"0000-01-01T00:00:00Z", "-62167219200"},
                         {"9999-12-31T23:59:59Z", "253402300799"},
                     });
  // Digits past the third are cut off, not rounded, so .9999 stays at 999. Here a leap second does
  // move on: 1483228799 s plus 1000 ms is 1483228800000, and a fraction of .250 is added on top.
  expect_conversions(transform_time_rfc3339_to_unix_milliseconds,
                     {
                         {"1969-12-31T23:59:59.5Z", "-500"},
                         {"2023-11-14T22:13:20.9999Z", "1700000000999"},
                         {"2023-11-14T22:13:20.123456789123Z", "1700000000123"},
                         {"2016-12-31T23:59:60Z", "1483228800000"},
                         {"2016-12-31T23:59:60.250Z", "1483228800250"},
                     });
}

// The message depends on where reading stops. After the dot, the end of the text is "premature
// end" but a Z is an invalid character, since a digit must follow. "+0100" is invalid for lack of
// a colon, whereas "+24:00" is well formed but out of range. Whatever follows a complete offset,
// such as "ulu" after Z, is trailing input. Second 60 is accepted as a leap second, so the range
// fault is shown with 61.
TEST(Rfc3339ToUnix, EachFaultHasItsDescription) {
  const std::string prefix = "failure: Invalid RFC 3339 timestamp: ";
  const std::string short_input = prefix + "premature end of input";
  const std::string invalid = prefix + "input contains invalid characters";
  const std::string range = prefix + "input is out of range";
  const std::string trailing = prefix + "trailing input";
  expect_conversions(transform_time_rfc3339_to_unix_seconds,
                     {
                         {"", short_input},
                         {"2023-11-14", short_input},
                         {"2023-11-14T22:13:20", short_input},
                         {"2023-11-14T22:13:20.", short_input},
                         {"2023-11-14T22:13:20+01", short_input},
                         {"2023-11-14T22:13:20.Z", invalid},
                         {"2023-11-14X22:13:20Z", invalid},
                         {"2023-1a-14T22:13:20Z", invalid},
                         {"2023/11/14T22:13:20Z", invalid},
                         {"2023-11-14T22:13:20+0100", invalid},
                         {"2023-11-14T22:13:20 UTC", invalid},
                         {"+10000-01-01T00:00:00Z", invalid},
                         {"2023-02-29T00:00:00Z", range},
                         {"1900-02-29T00:00:00Z", range},
                         {"2023-02-30T00:00:00Z", range},
                         {"2023-04-31T00:00:00Z", range},
                         {"2023-13-01T00:00:00Z", range},
                         {"2023-00-01T00:00:00Z", range},
                         {"2023-11-14T24:00:00Z", range},
                         {"2023-11-14T22:60:00Z", range},
                         {"2023-11-14T22:13:61Z", range},
                         {"2023-11-14T22:13:20+24:00", range},
                         {"2023-11-14T22:13:20-01:60", range},
                         {"2023-11-14T22:13:20Zulu", trailing},
                         {"2023-11-14T22:13:20+01:00:00", trailing},
                     });
}

// Works only for the years 0000 to 9999: the writer puts a sign before years outside them, and the
// parser rejects such a sign. Both ends of that span are among the values.
TEST(Rfc3339ToUnix, RoundTripsThroughTheUnixConversions) {
  const int64_t seconds[] = {0, -1, 1, 951782400, 951868799, 1483228799, 1709208000, -11670998400,
                             -62167219200, 253402300799, 86399, -86400};
  for (int64_t s : seconds) {
    BodyRun run;
    const std::string text = outcome_text(run(transform_time_unix_seconds_to_rfc3339, std::to_string(s)));
    EXPECT_EQ(outcome_text(run(transform_time_rfc3339_to_unix_seconds, text)), std::to_string(s)) << text;
    // The extra 7 ms keeps the fraction from being zero. For -1 this gives -993, which is written
    // as 23:59:59.007 and must not come back as a time after the epoch.
    const std::string ms = std::to_string(s * 1000 + 7);
    const std::string ms_text = outcome_text(run(transform_time_unix_milliseconds_to_rfc3339, ms));
    EXPECT_EQ(outcome_text(run(transform_time_rfc3339_to_unix_milliseconds, ms_text)), ms) << ms_text;
  }
  // Every day of four centuries survives the day arithmetic both ways.
  for (int64_t day = days_from_civil(1600, 1, 1); day < days_from_civil(2000, 1, 1); ++day) {
    // Four hundred years are one full cycle of the Gregorian leap rule, 146,097 days, so both
    // kinds of century year are met: 1600 is a leap year, 1700 is not.
    const CivilDate date = civil_from_days(day);
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), day);
  }
  // The first day of the range is -262143-01-01, 8,334,601,228,800 seconds before the epoch.
  EXPECT_EQ(days_from_civil(-262143, 1, 1) * 86400, -8334601228800);
}

TEST(TimeConversions, DoneMessagesAndCancel) {
  const std::pair<testing::Body, const char*> cases[] = {
      {transform_time_unix_seconds_to_rfc3339, "Converted Unix seconds to RFC 3339 UTC."},
      {transform_time_unix_milliseconds_to_rfc3339, "Converted Unix milliseconds to RFC 3339 UTC."},
      {transform_time_rfc3339_to_unix_seconds, "Converted RFC 3339 to Unix seconds."},
      {transform_time_rfc3339_to_unix_milliseconds, "Converted RFC 3339 to Unix milliseconds."},
  };
  for (auto [body, message] : cases) {
    BodyRun run;
    // Picks an input the body can parse, since the success message and level are what is being
    // checked.
    const bool from_rfc = body == transform_time_rfc3339_to_unix_seconds ||
                          body == transform_time_rfc3339_to_unix_milliseconds;
    auto r = std::get<ReplaceText>(run(body, from_rfc ? "1970-01-01T00:00:00Z" : "0"));
    EXPECT_EQ(r.message, message);
    EXPECT_EQ(r.level, TransformationLevel::Success);
    BodyRun cancelled;
    cancelled.cancelled = true;
    // "0" is no valid timestamp, so for the two RFC 3339 bodies the cancellation has to be
    // reported ahead of the parse fault.
    EXPECT_EQ(outcome_text(cancelled(body, "0")), "failure: Transformation cancelled.");
  }
}

// Accepts 32 hex digits in small letters with hyphens at 8, 13, 18 and 23, which makes 36
// characters.
bool is_hyphenated_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // One comparison rejects both a missing hyphen and a hyphen in the wrong place.
    if (hyphen != (s[i] == '-')) return false;
    if (!hyphen && !((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  }
  return true;
}

// Character 14 holds the version and character 19 starts with the variant bits 10, which leaves 8,
// 9, a or b.
TEST(GeneratedUuids, VersionAndVariantBitsIgnoringTheText) {
  struct Kind {
    testing::Body body;
    char version;
    const char* message;
  };
  for (const Kind& k : {Kind{transform_generate_uuid_v4, '4', "Inserted UUID v4."},
                        Kind{transform_generate_uuid_v7, '7', "Inserted UUID v7."}}) {
    const auto [body, version, message] = k;
    // A purely random digit would pass the variant check one time in four, so a single run would
    // prove little. Odd runs pass a selected text, which must make no difference.
    for (int i = 0; i < 50; ++i) {
      BodyRun run;
      auto r = std::get<ReplaceText>(run(body, i % 2 ? "selected text" : ""));
      ASSERT_TRUE(is_hyphenated_uuid(r.output)) << r.output;
      EXPECT_EQ(r.output[14], version) << r.output;
      EXPECT_NE(std::string("89ab").find(r.output[19]), std::string::npos) << r.output;
      EXPECT_EQ(r.message, message);
    }
  }
}

TEST(GeneratedUuids, VersionSevenSortsInCreationOrderAcrossThreads) {
  // Document ids and generated UUIDs come from one generator, so interleaved calls still sort.
  std::vector<std::string> ids;
  // Takes turns between the direct call and the transformation. Comparing the strings is enough,
  // because the time comes first and the hex digits have fixed places.
  for (int i = 0; i < 2000; ++i) ids.push_back(i % 2 ? new_uuid_v7() : [] {
    BodyRun run;
    return outcome_text(run(transform_generate_uuid_v7, ""));
  }());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // is_sorted lets equal neighbours through, so duplicates need a check of their own. In a sorted
  // list they stand side by side.
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

  // The four lists exist before the first thread starts and the outer vector never grows
  // afterwards, so each thread can keep a reference to its own list and fill it without a lock.
  std::vector<std::vector<std::string>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& list : per_thread) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 1000; ++i) list.push_back(new_uuid_v7());
    });
  }
  // The lists may be read only after every thread has been joined.
  for (auto& t : threads) t.join();
  std::vector<std::string> all;
  for (const auto& list : per_thread) {
    // Order is required within a thread, where one call follows another. Across threads only
    // uniqueness is checked, on the merged list.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    all.insert(all.end(), list.begin(), list.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// After the 48-bit time and the version come 12 counter bits, then the variant and 30 more counter
// bits, then the 32 bits passed as the third argument. Counting on from 0x1FFFFFFFFFE passes
// bfff-ffff and then carries into the upper part, so 77ff becomes 7800.
TEST(GeneratedUuids, SequenceCountsWithinAMillisecondAndWhenTheClockStepsBack) {
  struct Step {
    uint64_t now_ms;
    uint64_t seed;
    const char* expected;
  };
  const Step steps[] = {
      {1000, 0x1FFFFFFFFFE, "00000000-03e8-77ff-bfff-fffeffffffff"},  // the largest seed: top counter bit clear
      {1000, 0, "00000000-03e8-77ff-bfff-ffffffffffff"},             // same millisecond: the counter counts on
      {999, 0, "00000000-03e8-7800-8000-0000ffffffff"},              // clock stepped back: still later
      {2000, 5, "00000000-07d0-7000-8000-0005ffffffff"},             // clock moved on: re-seeded
  };
  // One sequence serves all steps, so their order matters: each expected value builds on the time
  // and counter left by the step before. At 999 the time stays at 1000 and the seed 0 is not used.
  UuidV7Sequence sequence;
  for (const Step& s : steps) {
    uint8_t b[16];
    sequence.next(s.now_ms, s.seed, 0xFFFFFFFF, b);
    EXPECT_EQ(format_uuid(b), s.expected);
  }
  // A full counter borrows the next millisecond rather than wrap.
  UuidV7Sequence full(5000, (uint64_t{1} << 42) - 1);
  uint8_t b[16];
  // The counter already holds its largest 42-bit value, so the time moves from 5000 to 5001, which
  // is 1389 in hex, and the counter starts again from the seed 7.
  full.next(5000, 7, 0, b);
  EXPECT_EQ(format_uuid(b), "00000000-1389-7000-8000-000700000000");
}

}  // namespace
}  // namespace tw::transform
