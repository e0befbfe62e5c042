#include "transform/csv_codec.h"

namespace tw::transform {

bool CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  // Empty lines hold no record.
  while (pos_ < s_.size() && (s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  if (pos_ >= s_.size()) return false;
  std::string field;
  bool quoted = false;
  for (;;) {
    if (pos_ >= s_.size()) {
      fields.push_back(std::move(field));
      return true;
    }
    const char c = s_[pos_];
    if (quoted) {
      // Copy up to the next quote in one go.
      const std::size_t q = s_.find('"', pos_);
      if (q == std::string_view::npos) {
        field.append(s_.substr(pos_));
        pos_ = s_.size();
        continue;
      }
      field.append(s_.substr(pos_, q - pos_));
      pos_ = q + 1;
      if (pos_ < s_.size() && s_[pos_] == '"') {
        field.push_back('"');
        ++pos_;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == delimiter_) {
      fields.push_back(std::move(field));
      field.clear();
      ++pos_;
    } else if (c == '\n' || c == '\r') {
      ++pos_;
      if (c == '\r' && pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
      fields.push_back(std::move(field));
      return true;
    } else if (c == '"' && field.empty() && (pos_ == 0 || s_[pos_ - 1] == delimiter_ || s_[pos_ - 1] == '\n' ||
                                             s_[pos_ - 1] == '\r')) {
      quoted = true;
      ++pos_;
    } else {
      field.push_back(c);
      ++pos_;
    }
  }
}

void append_csv_record(std::string& out, const std::vector<std::string_view>& fields, char delimiter) {
  if (fields.empty() || (fields.size() == 1 && fields[0].empty())) {
    out.append("\"\"\n");
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(delimiter);
    const std::string_view f = fields[i];
    bool quote = false;
    for (char c : f) {
      if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
        quote = true;
        break;
      }
    }
    if (!quote) {
      out.append(f);
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('\n');
}

}  // namespace tw::transform
