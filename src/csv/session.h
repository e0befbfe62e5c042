// A window's table: the parsed header row and data rows, the edit history, and the CSV text last
// produced for it. Shared sessions are reached only through CsvSessionRegistry, which holds their lock.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "csv/change.h"
#include "csv/row_store.h"
#include "platform/bridge.h"

namespace tw {

inline constexpr uint64_t kNoCachedText = std::numeric_limits<uint64_t>::max();
inline constexpr char kNoCsvSession[] = "No active CSV session for this window.";

struct CsvSession {
  std::vector<std::string> headers;
  csv::CsvRows rows;  // ragged: each row keeps its own number of cells
  std::vector<std::string> errors;
  std::string cached_text;
  std::deque<csv::CsvChangeList> undo_stack;  // back = next to undo
  std::deque<csv::CsvChangeList> redo_stack;  // back = next to redo
  uint64_t version = 1;
  uint64_t cached_text_version = 1;  // kNoCachedText: none
  // The version whose text the editor last got (it opens with the first): a mirror can be a change of
  // that text only while it is also the cached one. A flush or autosave read refreshes the cache alone.
  uint64_t mirrored_version = 1;
  bool live_mirror_enabled = false;
  char delimiter = ',';
  // The text it was built from ended with a line break: the regenerated text does too, so that one edit
  // does not take a file's final line break away.
  bool final_line_break = false;
  uint64_t parse_number = 0;  // the csv_initialize that made it; an older parse never replaces it
};

// A copy of the table's text with every edit so far, regenerated (and cached) only when the table moved
// on since the text was last produced.
std::string csv_session_current_text(CsvSession& session);

// {"headers","rowCount","delimiter","errors","version","liveMirrorEnabled"}.
Json csv_snapshot(const CsvSession& session);

}  // namespace tw
