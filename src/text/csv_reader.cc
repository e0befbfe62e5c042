/*
 * Splits CSV text in one forward pass, one record per call to next(), with pos_ carrying the
 * position between calls. A record's fields are first noted as offsets into either the text or
 * scratch_, and become views only once the record is complete. The text is not copied, so the
 * caller must keep it alive as long as the reader and the fields taken from it.
 */
#include "text/csv_reader.h"

#include <cstring>

namespace tw::text {

LenientCsvReader::LenientCsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
  stops_[static_cast<unsigned char>(delimiter)] = true;
  stops_[static_cast<unsigned char>('\r')] = true;
  stops_[static_cast<unsigned char>('\n')] = true;
}

// Stops at the delimiter, CR, LF or the end. A quote is no stop byte, which is why one inside an
// unquoted field stays a character.
std::size_t LenientCsvReader::scan_plain(std::size_t pos) const {
  const std::size_t n = text_.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  while (pos < n && !stops_[p[pos]]) ++pos;
  return pos;
}

bool LenientCsvReader::next(std::vector<std::string_view>& fields) {
  const std::size_t n = text_.size();
  fields.clear();
  // A line break at the very end adds no record: after "a\n" the position equals the length and
  // the next call returns false.
  if (pos_ >= n) return false;
  spans_.clear();
  scratch_.clear();
  const char* data = text_.data();
  for (;;) {
    if (pos_ < n && data[pos_] == '"') {
      // Quoted: the field is built in the scratch buffer when it needs unescaping or has a tail.
      std::size_t segment = ++pos_;
      std::size_t scratch_start = scratch_.size();
      bool in_scratch = false;
      std::size_t content_end = n;
      for (;;) {
        const void* q = pos_ < n ? std::memchr(data + pos_, '"', n - pos_) : nullptr;
        if (!q) {  // unclosed: the field runs to the end
          content_end = n;
          pos_ = n;
          break;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - data);
        if (at + 1 < n && data[at + 1] == '"') {
          // Copies up to and including the first quote of the pair, then resumes after the second.
          // For "a""b" in quotes, this appends a" and the closing quote later adds b.
          scratch_.append(data + segment, at + 1 - segment);
          in_scratch = true;
          pos_ = segment = at + 2;
          continue;
        }
        content_end = at;
        pos_ = at + 1;
        break;
      }
      std::size_t tail_end = scan_plain(pos_);
      if (in_scratch || tail_end > pos_) {
        scratch_.append(data + segment, content_end - segment);
        scratch_.append(data + pos_, tail_end - pos_);
        spans_.push_back({scratch_start, scratch_.size() - scratch_start, true});
      } else {
        spans_.push_back({segment, content_end - segment, false});
      }
      pos_ = tail_end;
    } else {
      std::size_t end = scan_plain(pos_);
      spans_.push_back({pos_, end - pos_, false});
      pos_ = end;
    }
    if (pos_ >= n) break;
    char c = data[pos_++];
    // A delimiter as the last byte still goes round once more, so "a," gives two fields, the
    // second empty.
    if (c == delimiter_) continue;
    if (c == '\r' && pos_ < n && data[pos_] == '\n') ++pos_;
    break;
  }
  // Views are made only now because scratch_ may reallocate while later fields are appended, which
  // would leave earlier views dangling.
  fields.reserve(spans_.size());
  for (const Span& s : spans_)
    fields.emplace_back(s.in_scratch ? std::string_view(scratch_).substr(s.offset, s.length)
                                     : text_.substr(s.offset, s.length));
  return true;
}

}  // namespace tw::text
