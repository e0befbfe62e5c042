/*
 * Turns request text into JSON values and answers into HTTP responses, and settles each request
 * that a responder holds. On the way in, parse_request_body first repairs lone surrogate escapes,
 * then parses while a stack of open containers tracks repeated members. On the way out,
 * answer_response hands the value to json_text, whose recursive writer leaves finite doubles to
 * float_json_text. A Responder's sink doubles as its state: non-empty means that an answer is
 * still owed.
 */
#include "platform/bridge.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tw {

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The request held so far gets its error before its sink is overwritten. The move constructor
    // also comes through here, with an empty sink, and so skips this.
    if (sink_) answer(Answer::error("Command " + command_ + " was replaced before it answered."));
    command_ = std::move(other.command_);
    sink_ = std::move(other.sink_);
    // A moved-from std::function may still hold its target. Clearing it keeps the source's
    // destructor from answering the same request again.
    other.sink_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) answer(Answer::error("Command " + command_ + " ended without an answer."));
}

void Responder::answer(Answer a) {
  if (!sink_) return;
  // The member is emptied before the call, so a sink that reaches this responder again finds
  // nothing pending. No member is touched after the call.
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(a));
}

AnswerResponse answer_response(Answer answer) {
  switch (answer.kind) {
    case Answer::Kind::Json:
      return {200, "application/json", json_text(answer.json), {}};
    case Answer::Kind::Bytes:
      return {200, "application/octet-stream", std::move(answer.bytes), {}};
    case Answer::Kind::Error:
      break;
  }
  return {400, "application/json", json_text(answer.json),
          {{kErrorKindHeader, std::string(error_kind_name(answer.error_kind))}}};
}

namespace {

// Walks containers itself because dump() on a whole object would spell the nested floats in the
// library's way. Recursion is as deep as the value is nested.
void write_json(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        // Wrapping the key in a Json string gives it the library's quoting and escaping.
        out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out += ':';
        write_json(it.value(), out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        write_json(item, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no spelling for NaN or infinity, and float_json_text expects a finite number.
      out += std::isfinite(number) ? float_json_text(number) : std::string("null");
      break;
    }
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// Escapes a key for use in a JSON pointer in a single pass, so the "~" of an inserted escape is
// not escaped again: "a/b~c" becomes "a~1b~0c".
std::string pointer_token(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace

std::string float_json_text(double value) {
  // The shortest digits and their decimal exponent, then laid out: plain up to 16 integer digits or
  // down to 0.00000d, scientific beyond.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (!sci.empty() && sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // The exponent arrives signed and padded, as in "1e+20" or "1e-07"; reading it as an integer
  // drops both the plus and the padding.
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Zero keeps its sign: -0.0 gives "-0.0".
  if (digits == "0") return out + "0.0";
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Whole numbers: 1500 has digits "15" and point 4, so two zeros and ".0" follow. 1e15 is still
  // written out, while 1e16 has point 17 and turns scientific.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

std::string json_text(const Json& value) {
  std::string out;
  write_json(value, out);
  return out;
}

namespace {

// The code unit of a "\\uXXXX" escape at `at`, or -1.
int escaped_unit(std::string_view text, std::size_t at) {
  // The subtraction needs `at` to be no greater than the size. The second lookup, at + 6, keeps to
  // this because a complete six-character escape was just read there.
  if (text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  const auto [end, error] = std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
  // Parsing stops early at a non-hex character, so the end must be checked too.
  return error == std::errc() && end == text.data() + at + 6 ? unit : -1;
}

// The page's strings may hold a lone surrogate, which JSON.stringify writes as an escape that no UTF-8
// text can hold. It reads as U+FFFD, as the page's own decoder reads one; a text without one is not copied.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const int unit = escaped_unit(text, at);
    if (unit < 0xD800 || unit > 0xDFFF) {
      // Stepping over both characters keeps an escaped backslash followed by "ud800" from being
      // taken for a surrogate escape.
      at += 2;  // any escape, or a backslash that makes the text no JSON anyway
      continue;
    }
    // Only a high surrogate can open a pair, so a low one met here is already alone.
    const int low = unit <= 0xDBFF ? escaped_unit(text, at + 6) : -1;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      at += 12;
      continue;
    }
    if (!out) out.emplace().reserve(text.size());
    out->append(text.substr(copied, at - copied)).append("\\ufffd");
    // Only the lone escape is passed; whatever follows it is examined afresh, since it may start a
    // valid pair.
    at += 6;
    copied = at;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

ParsedBody parse_request_body(std::string_view text) {
  // `text` may become a view into this string, so it has to live until parsing ends.
  const std::optional<std::string> repaired = without_lone_surrogates(text);
  if (repaired) text = *repaired;
  struct Frame {
    std::string pointer;
    bool object = false;
    std::set<std::string> keys;
    std::string key;    // the member being read (objects)
    std::size_t index = 0;  // the next element's index (arrays)
  };
  ParsedBody out;
  std::vector<Frame> frames;
  // The pointer of the value that starts now inside the innermost container.
  auto child_pointer = [&frames]() -> std::string {
    if (frames.empty()) return "";
    Frame& top = frames.back();
    if (top.object) return top.pointer + "/" + pointer_token(top.key);
    // Taking an index also advances it, which counts a nested container as an element; scalars are
    // counted in the value event instead. In {"r":[5,{"a":1,"a":2}]} the 5 moves the index to 1,
    // the object becomes "/r/1", and the second "a" is recorded as "/r/1/a".
    return top.pointer + "/" + std::to_string(top.index++);
  };
  Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        Frame frame;
        frame.pointer = child_pointer();
        frame.object = event == Json::parse_event_t::object_start;
        frames.push_back(std::move(frame));
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!frames.empty() && parsed.is_string()) {
          Frame& top = frames.back();
          top.key = parsed.get<std::string>();
          // A member given three times is recorded twice, once for each repeat.
          if (!top.keys.insert(top.key).second) out.repeated_members.push_back(top.pointer + "/" + pointer_token(top.key));
        }
        break;
      case Json::parse_event_t::value:
        if (!frames.empty() && !frames.back().object) ++frames.back().index;
        break;
    }
    // Returning true keeps every value: the callback only observes.
    return true;
  };
  // With exceptions off, malformed text yields a discarded value; repeats recorded before the
  // error stay in the result.
  out.value = Json::parse(text, callback, false);
  return out;
}

}  // namespace tw
