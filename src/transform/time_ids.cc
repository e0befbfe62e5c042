/*
 * Converts between Unix times and RFC 3339 text, and makes UUIDs. Both directions rest on a pair
 * of functions that turn a calendar date into a day number and back, with day 0 at 1970-01-01. On
 * the way out, an integer is parsed, split into seconds and milliseconds and written by
 * format_rfc3339; on the way in, Rfc3339Reader walks the trimmed text once and gives either a
 * timestamp or a description of the failure. The transformations ask for a cancel first and hand
 * their result to transformation_outcome.
 */
#include "transform/time_ids.h"

#include <cstdio>

#include "common/uuid.h"
#include "transform/white_space.h"

namespace tw::transform {

// Counts in years that begin on 1 March, which puts the leap day last. For 1970-01-01 the year
// becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  // Rounds down for negative years as well: year -1 falls in era -1 with yoe 399, where plain
  // division would give era 0 and a negative yoe.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, with the same March years and 400-year eras of 146097 days.
CivilDate civil_from_days(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out before dividing by 365. On an era's last day, 146096, this is (146096
  // - 100 + 4 - 1) / 365, which gives 399; without the correction it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a March year, so they belong to the next calendar year.
  return {static_cast<int64_t>(yoe) + era * 400 + (month <= 2), month, day};
}

namespace {

constexpr int64_t kSecondsPerDay = 86'400;
// The calendar range of the conversions: -262143-01-01 to +262142-12-31.
const int64_t kFirstDay = days_from_civil(-262'143, 1, 1);
const int64_t kLastDay = days_from_civil(262'142, 12, 31);

bool is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// month must be 1 to 12, as it indexes the table; the reader checks that before it calls.
unsigned days_in_month(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

std::string_view trim_white_space(std::string_view s) {
  while (std::size_t n = white_space_length(s)) s.remove_prefix(n);
  for (;;) {
    // Step back to the start of the last character (at most four bytes).
    std::size_t start = s.size();
    for (int i = 0; i < 4 && start > 0; ++i) {
      --start;
      // UTF-8 continuation bytes have the top bits 10, so the step back ends at the first byte
      // that is not one.
      if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
    }
    // Removes the last character only if it is white space over its full length; a no-break space
    // is two bytes and goes as a whole. With nothing left, start equals the size and the loop
    // ends.
    if (start == s.size() || white_space_length(s.substr(start)) != s.size() - start) return s;
    s.remove_suffix(s.size() - start);
  }
}

// Writes the date and time of `seconds` since the epoch, or nothing when the day is out of range.
std::optional<std::string> format_rfc3339(int64_t seconds, int milliseconds) {
  // Rounding towards minus infinity: the time of day is never negative.
  int64_t day = seconds / kSecondsPerDay;
  // Division rounds towards zero, so second -1 gives day 0 and remainder -1; the correction makes
  // it day -1 and second 86399, that is 1969-12-31T23:59:59Z.
  int64_t second_of_day = seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --day;
  }
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  const CivilDate date = civil_from_days(day);
  char year[24];
  // Years outside four digits get a sign, and the padding applies to the digits alone: 10000 is
  // written as +10000 and -1 as -0001.
  if (date.year >= 0 && date.year <= 9999) {
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(date.year));
  } else {
    std::snprintf(year, sizeof year, "%c%04lld", date.year < 0 ? '-' : '+',
                  static_cast<long long>(date.year < 0 ? -date.year : date.year));
  }
  char text[80];
  const int hour = static_cast<int>(second_of_day / 3600);
  const int minute = static_cast<int>(second_of_day / 60 % 60);
  const int second = static_cast<int>(second_of_day % 60);
  // A negative value means that no fraction is written, which sets the seconds form apart from one
  // with .000.
  if (milliseconds < 0) {
    std::snprintf(text, sizeof text, "%s-%02u-%02uT%02d:%02d:%02dZ", year, date.month, date.day, hour, minute, second);
  } else {
    std::snprintf(text, sizeof text, "%s-%02u-%02uT%02d:%02d:%02d.%03dZ", year, date.month, date.day, hour, minute,
                  second, milliseconds);
  }
  return std::string(text);
}

// The reader of the RFC 3339 pattern; each failure is one of the four descriptions.
class Rfc3339Reader {
 public:
  explicit Rfc3339Reader(std::string_view s) : s_(s) {}

  static constexpr const char* kTooShort = "premature end of input";
  static constexpr const char* kInvalid = "input contains invalid characters";
  static constexpr const char* kOutOfRange = "input is out of range";
  static constexpr const char* kTrailing = "trailing input";

  // Reads strictly from left to right, and the first failed check gives the description. The
  // helpers return null on success and move i_ on.
  std::variant<Rfc3339Timestamp, const char*> read() {
    // 19 is the length of date and time down to the seconds. The zone is not counted, so a text
    // without one passes here and fails in read_offset.
    if (s_.size() < 19) return kTooShort;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (auto e = number(4, year)) return e;
    if (auto e = expect('-')) return e;
    if (auto e = number(2, month)) return e;
    if (month < 1 || month > 12) return kOutOfRange;
    if (auto e = expect('-')) return e;
    if (auto e = number(2, day)) return e;
    // Only a rough limit for now; whether the month has that day is checked after the whole text
    // has been read, so a syntax error further on is reported first.
    if (day < 1 || day > 31) return kOutOfRange;
    if (at_end()) return kTooShort;
    if (s_[i_] != 'T' && s_[i_] != 't' && s_[i_] != ' ') return kInvalid;
    ++i_;
    if (auto e = number(2, hour)) return e;
    if (hour > 23) return kOutOfRange;
    if (auto e = expect(':')) return e;
    if (auto e = number(2, minute)) return e;
    if (minute > 59) return kOutOfRange;
    if (auto e = expect(':')) return e;
    if (auto e = number(2, second)) return e;
    if (second > 60) return kOutOfRange;
    uint32_t nanoseconds = 0;
    if (!at_end() && s_[i_] == '.') {
      ++i_;
      if (at_end()) return kTooShort;
      if (!is_digit(s_[i_])) return kInvalid;
      // The digits count down from a tenth of a second: "25" gives 200,000,000 + 50,000,000. After
      // nine digits the scale is 0, so more digits are accepted but add nothing.
      uint32_t scale = 100'000'000;
      for (; !at_end() && is_digit(s_[i_]); ++i_) {
        nanoseconds += static_cast<uint32_t>(s_[i_] - '0') * scale;
        scale /= 10;
      }
    }
    int32_t offset = 0;
    if (auto e = read_offset(offset)) return e;
    if (!at_end()) return kTrailing;
    if (static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month))) return kOutOfRange;
    // Second 60 is kept as second 59 plus a full second of nanoseconds, so nanoseconds may reach
    // 1,999,999,999, which still fits 32 bits.
    if (second == 60) {
      second = 59;
      nanoseconds += 1'000'000'000;
    }
    const int64_t local = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                              kSecondsPerDay +
                          hour * 3600 + minute * 60 + second;
    // The offset says how far local time is ahead of UTC, so it is subtracted: 12:00+02:00 is
    // 10:00 UTC.
    return Rfc3339Timestamp{local - offset, nanoseconds, offset};
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  bool at_end() const { return i_ >= s_.size(); }

  // Takes exactly this many digits, leading zeros included, with no sign or blank.
  const char* number(int digits, int64_t& value) {
    value = 0;
    for (int k = 0; k < digits; ++k, ++i_) {
      if (at_end()) return kTooShort;
      if (!is_digit(s_[i_])) return kInvalid;
      value = value * 10 + (s_[i_] - '0');
    }
    return nullptr;
  }

  const char* expect(char c) {
    if (at_end()) return kTooShort;
    if (s_[i_] != c) return kInvalid;
    ++i_;
    return nullptr;
  }

  // The zone is required. Z leaves the caller's offset at 0.
  const char* read_offset(int32_t& offset) {
    if (at_end()) return kTooShort;
    if (s_[i_] == 'Z' || s_[i_] == 'z') {
      ++i_;
      return nullptr;
    }
    int sign = 1;
    if (s_[i_] == '+') {
      ++i_;
    } else if (s_[i_] == '-') {
      sign = -1;
      ++i_;
    } else if (s_.substr(i_, 3) == "\u2212") {
      sign = -1;
      // The Unicode minus sign takes three bytes in UTF-8.
      i_ += 3;
    } else {
      return kInvalid;
    }
    int64_t hours = 0, minutes = 0;
    if (auto e = number(2, hours)) return e;
    if (auto e = expect(':')) return e;
    if (auto e = number(2, minutes)) return e;
    if (hours > 23 || minutes > 59) return kOutOfRange;
    // The sign covers the minutes too: -05:30 is -(18000 + 1800) = -19800.
    offset = static_cast<int32_t>(sign * (hours * 3600 + minutes * 60));
    return nullptr;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

using Parsed = std::variant<int64_t, std::string>;

TransformationOutcome unix_to_rfc3339(TransformationContext& ctx, bool milliseconds) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  const char* what = milliseconds ? "Unix-milliseconds value" : "Unix-seconds value";
  // Trimmed of Unicode white space like every other reading of the text, not only ASCII.
  Parsed parsed = parse_decimal_integer(trim_white_space(ctx.text), what);
  if (auto* message = std::get_if<std::string>(&parsed)) return Failure{*message};
  const int64_t value = std::get<int64_t>(parsed);
  int64_t seconds = value;
  // -1 tells format_rfc3339 to write no fraction.
  int fraction = -1;
  if (milliseconds) {
    seconds = value / 1000;
    fraction = static_cast<int>(value % 1000);
    // Keeps the fraction from 0 to 999 before the epoch: -1 ms becomes second -1 and fraction 999,
    // written as 23:59:59.999 on 1969-12-31.
    if (fraction < 0) {
      fraction += 1000;
      --seconds;
    }
  }
  auto text = format_rfc3339(seconds, fraction);
  if (!text) return Failure{std::string(what) + " is outside the supported date range."};
  return transformation_outcome(ctx, std::move(*text),
                                milliseconds ? "Converted Unix milliseconds to RFC 3339 UTC."
                                             : "Converted Unix seconds to RFC 3339 UTC.",
                                "Timestamp already matches the RFC 3339 output.");
}

TransformationOutcome rfc3339_to_unix(TransformationContext& ctx, bool milliseconds) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  auto parsed = parse_rfc3339_timestamp(ctx.text);
  if (auto* message = std::get_if<std::string>(&parsed)) return Failure{*message};
  // Refers into parsed, which must therefore live until the value has been worked out.
  const Rfc3339Timestamp& t = std::get<Rfc3339Timestamp>(parsed);
  // Four-digit years keep both results far inside 64 bits.
  const int64_t value = milliseconds ? t.unix_seconds * 1000 + t.nanoseconds / 1'000'000 : t.unix_seconds;
  return transformation_outcome(
      ctx, std::to_string(value),
      milliseconds ? "Converted RFC 3339 to Unix milliseconds." : "Converted RFC 3339 to Unix seconds.",
      milliseconds ? "Timestamp already matches the Unix-milliseconds output."
                   : "Timestamp already matches the Unix-seconds output.");
}

}  // namespace

// Trims Unicode white space at both ends first; white space left inside is judged by the reader,
// which takes a space only between date and time.
std::variant<Rfc3339Timestamp, std::string> parse_rfc3339_timestamp(std::string_view text) {
  auto read = Rfc3339Reader(trim_white_space(text)).read();
  if (auto* description = std::get_if<const char*>(&read)) {
    return std::string("Invalid RFC 3339 timestamp: ") + *description;
  }
  return std::get<Rfc3339Timestamp>(read);
}

TransformationOutcome transform_time_unix_seconds_to_rfc3339(TransformationContext& ctx) {
  return unix_to_rfc3339(ctx, false);
}

TransformationOutcome transform_time_unix_milliseconds_to_rfc3339(TransformationContext& ctx) {
  return unix_to_rfc3339(ctx, true);
}

// The fraction is dropped, which rounds down on both sides of the epoch: 1.9 seconds after it
// gives 1, half a second before it gives -1.
TransformationOutcome transform_time_rfc3339_to_unix_seconds(TransformationContext& ctx) {
  return rfc3339_to_unix(ctx, false);
}

TransformationOutcome transform_time_rfc3339_to_unix_milliseconds(TransformationContext& ctx) {
  return rfc3339_to_unix(ctx, true);
}

// The new UUID is the whole result; the source text plays no part in making it.
TransformationOutcome transform_generate_uuid_v4(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  return transformation_outcome(ctx, new_uuid_v4(), "Inserted UUID v4.", "Generated UUID matches the source.");
}

TransformationOutcome transform_generate_uuid_v7(TransformationContext& ctx) {
  if (auto f = ensure_not_cancelled(ctx)) return *f;
  return transformation_outcome(ctx, new_uuid_v7(), "Inserted UUID v7.", "Generated UUID matches the source.");
}

}  // namespace tw::transform
