// The CSV sessions of every window, and the registrations of their running parses.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "csv/change.h"
#include "csv/row_store.h"
#include "platform/bridge.h"

namespace tw {

inline constexpr uint64_t kNoCachedText = std::numeric_limits<uint64_t>::max();
inline constexpr char kNoCsvSession[] = "No active CSV session for this window.";

// A window's table: the parsed header row and data rows, the edit history, and the CSV text last
// produced for it.
struct CsvSession {
  std::vector<std::string> headers;
  csv::CsvRows rows;  // ragged: each row keeps its own number of cells
  std::vector<std::string> errors;
  std::string cached_text;
  std::deque<csv::CsvChangeList> undo_stack;  // back = next to undo
  std::deque<csv::CsvChangeList> redo_stack;  // back = next to redo
  uint64_t version = 1;
  uint64_t cached_text_version = 1;  // kNoCachedText: none
  bool live_mirror_enabled = false;
  char delimiter = ',';
  uint64_t parse_number = 0;  // the csv_initialize that made it; an older parse never replaces it
};

struct CsvParseRegistration {
  std::shared_ptr<std::atomic<bool>> cancel;  // only ever set
  uint64_t number = 0;
};

// Each window's table session and its running parse. The autosave worker and the flushes lock
// `sessions_mu` themselves to read a session's text; every other use goes through the functions below.
struct CsvSessionRegistry {
  std::mutex sessions_mu;
  std::unordered_map<std::string, std::shared_ptr<CsvSession>> sessions;
  std::mutex parses_mu;
  std::unordered_map<std::string, CsvParseRegistration> parses;
  std::atomic<uint64_t> counter{0};
};

// The window's session, or null. REQUIRES: the caller holds `sessions_mu`.
inline std::shared_ptr<CsvSession> csv_session_lookup(
    const std::unordered_map<std::string, std::shared_ptr<CsvSession>>& sessions, const std::string& window_label) {
  auto it = sessions.find(window_label);
  return it == sessions.end() ? nullptr : it->second;
}

// A copy of the table's text with every edit so far, regenerated (and cached) only when the table moved
// on since the text was last produced. REQUIRES: the caller holds `sessions_mu`.
std::string csv_session_current_text(CsvSession& session);

// Cancels the window's previous parse (if any) and registers a new one under the next parse number.
CsvParseRegistration register_csv_parse(CsvSessionRegistry& registry, const std::string& window_label);
// Removes the window's registration only while it is still the one numbered `number`.
void end_csv_parse(CsvSessionRegistry& registry, const std::string& window_label, uint64_t number);
// Sets the cancel flag of the window's running parse; nothing when none runs.
void cancel_csv_parse(CsvSessionRegistry& registry, const std::string& window_label);
// Stores the session under the window, replacing the one there, unless that one came from a newer
// parse; false when it was refused.
bool store_csv_session(CsvSessionRegistry& registry, const std::string& window_label,
                       std::shared_ptr<CsvSession> session);
// Cancels the window's parse, then drops its session with its history.
void dispose_csv_session(CsvSessionRegistry& registry, const std::string& window_label);

// csv_get_rows: {"start","rows","version"} for rows start..end (inclusive) clamped to the table, or the
// no-session message. Copies the rows under the sessions lock and writes the JSON after it.
Result<Json> csv_rows_page(CsvSessionRegistry& registry, const std::string& window_label, uint64_t start,
                           uint64_t end);

// {"headers","rowCount","delimiter","errors","version","liveMirrorEnabled"}.
Json csv_snapshot(const CsvSession& session);

}  // namespace tw
