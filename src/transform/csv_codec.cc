/*
 * Writes one CSV record, reading a field once to decide on quotes and a second time to double
 * them, so a"b becomes "a""b".
 */
#include "transform/csv_codec.h"

namespace tw::transform {

void append_csv_record(std::string& out, const std::vector<std::string_view>& fields, char delimiter) {
  if (fields.empty() || (fields.size() == 1 && fields[0].empty())) {
    out.append("\"\"\n");
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Written before each later field, so an empty last field still shows: a and an empty field
    // give "a,".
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
