/*
 * Reads delimited text into a new session. The text moves into the session first; the trimmed
 * body, the first line and the fields are views into it, so cached_text must not change while the
 * loop runs. The delimiter is chosen from the body's first line, then the first record that isn't
 * blank becomes the header and later ones the rows.
 */
#include "csv/parser.h"

#include "text/unicode.h"

namespace tw::csv {
namespace {

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_blank(std::string_view field) {
  for (unsigned char c : field) {
    // Only ASCII has been judged so far; from the first other byte on, the Unicode-aware trim
    // decides for the whole field.
    if (c >= 0x80) return text::trim(field).empty();
    if (!is_ascii_white_space(c)) return false;
  }
  return true;
}

}  // namespace

char detect_delimiter_outside_quotes(std::string_view first_line) {
  size_t counts[std::size(text::kCsvDelimiterCandidates)] = {};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') {
      // A doubled quote inside a quoted field flips the state twice and so leaves it unchanged. In
      // "a;b",c only the comma counts.
      quoted = !quoted;
    } else if (!quoted) {
      for (size_t i = 0; i < std::size(text::kCsvDelimiterCandidates); ++i)
        if (c == text::kCsvDelimiterCandidates[i]) ++counts[i];
    }
  }
  int choice = -1;
  for (size_t i = 0; i < std::size(text::kCsvDelimiterCandidates); ++i) {
    if (counts[i] == 0) continue;
    // With >= a tie goes to the later candidate in the list.
    if (choice < 0 || counts[i] >= counts[choice]) choice = static_cast<int>(i);
  }
  return choice < 0 ? ',' : text::kCsvDelimiterCandidates[choice];
}

bool is_blank_record(const std::vector<std::string_view>& fields) {
  for (std::string_view f : fields)
    if (!is_blank(f)) return false;
  return true;
}

Result<std::shared_ptr<CsvSession>> parse_csv_session(std::string text, const std::atomic<bool>& cancel,
                                                      const std::function<void(uint64_t)>& progress) {
  auto session = std::make_shared<CsvSession>();
  session->cached_text = std::move(text);  // read in place: the only copy of the text is this one
  // Taken from the untrimmed text, since trimming may remove the final break.
  session->final_line_break = session->cached_text.ends_with('\n') || session->cached_text.ends_with('\r');
  std::string_view body = text::trim_blank_lines(session->cached_text);
  if (body.empty()) {
    session->live_mirror_enabled = true;
    return session;
  }
  std::string_view first_line = body.substr(0, body.find('\n'));
  if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
  session->delimiter = detect_delimiter_outside_quotes(first_line);

  text::LenientCsvReader reader(body, session->delimiter);
  std::vector<std::string_view> fields;
  bool have_headers = false;
  for (;;) {
    // Checked once per record, blank ones included; a cancelled parse returns the error and no
    // partial session.
    if (cancel.load(std::memory_order_relaxed)) return fail(kParseCancelled);
    if (!reader.next(fields)) break;
    if (is_blank_record(fields)) continue;
    if (!have_headers) {
      session->headers.assign(fields.begin(), fields.end());
      have_headers = true;
      continue;
    }
    session->rows.push_back(fields);
    // Reports only at full multiples of the stride, so the last rows may go unreported.
    if (session->rows.size() % kProgressStride == 0 && progress) progress(session->rows.size());
  }
  session->live_mirror_enabled = session->rows.size() <= kLiveMirrorRowLimit;
  return session;
}

}  // namespace tw::csv
