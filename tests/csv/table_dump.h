// A session's table in one comparable text: headers and every row with exactly its own cells.
#pragma once

#include <string>
#include <string_view>

#include "csv/session_registry.h"

namespace tw::csv::testing {

inline Json table_json(const CsvSession& s) {
  Json rows = Json::array();
  for (size_t i = 0; i < s.rows.size(); ++i) rows.push_back(s.rows[i].to_row());
  return Json{{"headers", s.headers}, {"rows", rows}};
}

inline std::string dump_table(const CsvSession& s) { return table_json(s).dump(); }

// A text as the page's editor holds it: UTF-16 code units, every CR LF, CR and LF one LF.
inline std::u16string editor_form(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if (cp == '\r') {
      if (i < utf8.size() && utf8[i] == '\n') ++i;
      cp = '\n';
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// The editor's text after the mirror change {"from","to","insert"}, applied as the page applies it.
inline std::u16string apply_mirror_change(std::u16string editor, const Json& change) {
  const auto from = change["from"].get<size_t>(), to = change["to"].get<size_t>();
  if (from > to || to > editor.size()) return u"(out of range)";
  return editor.replace(from, to - from, editor_form(change["insert"].get<std::string>()));
}

}  // namespace tw::csv::testing
