// A session's table in one comparable text: headers and every row with exactly its own cells.
#pragma once

#include <string>

#include "csv/session_registry.h"

namespace tw::csv::testing {

inline Json table_json(const CsvSession& s) {
  Json rows = Json::array();
  for (size_t i = 0; i < s.rows.size(); ++i) rows.push_back(s.rows[i].to_row());
  return Json{{"headers", s.headers}, {"rows", rows}};
}

inline std::string dump_table(const CsvSession& s) { return table_json(s).dump(); }

}  // namespace tw::csv::testing
