#include "csv/parser.h"

#include <cstring>

#include "text/unicode.h"

namespace tw::csv {
namespace {

constexpr char kCandidates[] = {',', '\t', ';', '|', ':', '~'};

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_blank(std::string_view field) {
  for (unsigned char c : field) {
    if (c >= 0x80) return text::trim(field).empty();
    if (!is_ascii_white_space(c)) return false;
  }
  return true;
}

}  // namespace

char detect_csv_delimiter(std::string_view first_line) {
  size_t counts[std::size(kCandidates)] = {};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      for (size_t i = 0; i < std::size(kCandidates); ++i)
        if (c == kCandidates[i]) ++counts[i];
    }
  }
  int choice = -1;
  for (size_t i = 0; i < std::size(kCandidates); ++i) {
    if (counts[i] == 0) continue;
    if (choice < 0 || counts[i] >= counts[choice]) choice = static_cast<int>(i);
  }
  return choice < 0 ? ',' : kCandidates[choice];
}

CsvReader::CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
  stops_[static_cast<unsigned char>(delimiter)] = true;
  stops_[static_cast<unsigned char>('\r')] = true;
  stops_[static_cast<unsigned char>('\n')] = true;
}

size_t CsvReader::scan_plain(size_t pos) const {
  const size_t n = text_.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  while (pos < n && !stops_[p[pos]]) ++pos;
  return pos;
}

bool CsvReader::next(std::vector<std::string_view>& fields) {
  const size_t n = text_.size();
  fields.clear();
  if (pos_ >= n) return false;
  spans_.clear();
  scratch_.clear();
  const char* data = text_.data();
  for (;;) {
    if (pos_ < n && data[pos_] == '"') {
      // Quoted: the field is built in the scratch buffer when it needs unescaping or has a tail.
      size_t segment = ++pos_;
      size_t scratch_start = scratch_.size();
      bool in_scratch = false;
      size_t content_end = n;
      for (;;) {
        const void* q = pos_ < n ? std::memchr(data + pos_, '"', n - pos_) : nullptr;
        if (!q) {  // unclosed: the field runs to the end
          content_end = n;
          pos_ = n;
          break;
        }
        size_t at = static_cast<size_t>(static_cast<const char*>(q) - data);
        if (at + 1 < n && data[at + 1] == '"') {
          scratch_.append(data + segment, at + 1 - segment);
          in_scratch = true;
          pos_ = segment = at + 2;
          continue;
        }
        content_end = at;
        pos_ = at + 1;
        break;
      }
      size_t tail_end = scan_plain(pos_);
      if (in_scratch || tail_end > pos_) {
        scratch_.append(data + segment, content_end - segment);
        scratch_.append(data + pos_, tail_end - pos_);
        spans_.push_back({scratch_start, scratch_.size() - scratch_start, true});
      } else {
        spans_.push_back({segment, content_end - segment, false});
      }
      pos_ = tail_end;
    } else {
      size_t end = scan_plain(pos_);
      spans_.push_back({pos_, end - pos_, false});
      pos_ = end;
    }
    if (pos_ >= n) break;
    char c = data[pos_++];
    if (c == delimiter_) continue;
    if (c == '\r' && pos_ < n && data[pos_] == '\n') ++pos_;
    break;
  }
  fields.reserve(spans_.size());
  for (const Span& s : spans_)
    fields.emplace_back(s.in_scratch ? std::string_view(scratch_).substr(s.offset, s.length)
                                     : text_.substr(s.offset, s.length));
  return true;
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
  session->final_line_break = session->cached_text.ends_with('\n') || session->cached_text.ends_with('\r');
  std::string_view body = text::trim_blank_lines(session->cached_text);
  if (body.empty()) {
    session->live_mirror_enabled = true;
    return session;
  }
  std::string_view first_line = body.substr(0, body.find('\n'));
  if (!first_line.empty() && first_line.back() == '\r') first_line.remove_suffix(1);
  session->delimiter = detect_csv_delimiter(first_line);

  CsvReader reader(body, session->delimiter);
  std::vector<std::string_view> fields;
  bool have_headers = false;
  for (;;) {
    if (cancel.load(std::memory_order_relaxed)) return fail(kParseCancelled);
    if (!reader.next(fields)) break;
    if (is_blank_record(fields)) continue;
    if (!have_headers) {
      session->headers.assign(fields.begin(), fields.end());
      have_headers = true;
      continue;
    }
    session->rows.push_back(fields);
    if (session->rows.size() % kProgressStride == 0 && progress) progress(session->rows.size());
  }
  session->live_mirror_enabled = session->rows.size() <= kLiveMirrorRowLimit;
  return session;
}

}  // namespace tw::csv
