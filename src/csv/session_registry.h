// The CSV sessions of every window, and the registrations of their running parses.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/mutex.h"
#include "common/result.h"
#include "csv/mutation.h"
#include "csv/session.h"
#include "platform/bridge.h"

namespace tw {

struct CsvParseRegistration {
  std::shared_ptr<std::atomic<bool>> cancel;  // only ever set
  uint64_t number = 0;
};

// The table's text with every edit so far, and the version it reflects.
struct CsvTableText {
  std::uint64_t version = 0;
  std::string text;
};

// What a session has reached, without its rows.
struct CsvSessionCounters {
  uint64_t version = 0;
  uint64_t cached_text_version = 0;
  uint64_t parse_number = 0;
  uint64_t row_count = 0;
};

// Each window's table session and its running parse. Its locks are its own, held only inside these
// operations; a table dropped from it is freed after the lock, since a big one takes a while. Operations
// on a window without a session answer kNoCsvSession or nothing. Every read and edit of a table holds
// the tables lock throughout, so no read interleaves with an edit of any window; storing and dropping
// a table take only the map's lock and never wait for an edit.
class CsvSessionRegistry {
 public:
  // Cancels the window's previous parse (if any) and registers a new one under the next parse number.
  CsvParseRegistration register_parse(const std::string& window_label) TW_EXCLUDES(parses_mu_);
  // Removes the window's registration only while it is still the one numbered `number`.
  void end_parse(const std::string& window_label, uint64_t number) TW_EXCLUDES(parses_mu_);
  // Sets the cancel flag of the window's running parse; nothing when none runs.
  void cancel_parse(const std::string& window_label) TW_EXCLUDES(parses_mu_);
  // True while a parse of the window is registered.
  bool parsing(const std::string& window_label) TW_EXCLUDES(parses_mu_);

  // Stores the session under the window, replacing the one there, unless that one came from a newer
  // parse; false when it was refused.
  bool store(const std::string& window_label, std::shared_ptr<CsvSession> session) TW_EXCLUDES(map_mu_);
  // Cancels the window's parse, then drops its session with its history. An edit running on it ends on
  // the dropped table.
  void dispose(const std::string& window_label) TW_EXCLUDES(map_mu_, parses_mu_);

  // The windows that show a table now.
  std::unordered_set<std::string> windows_with_table() TW_EXCLUDES(map_mu_);
  // The window's table text and version; none without a session.
  std::optional<CsvTableText> text(const std::string& window_label) TW_EXCLUDES(tables_mu_, map_mu_);
  std::optional<CsvSessionCounters> counters(const std::string& window_label) TW_EXCLUDES(tables_mu_, map_mu_);

  // csv_get_rows: {"start","rows","version"} for rows start..end (inclusive) clamped to the table. Copies
  // the rows under the lock and writes the JSON after it.
  Result<Json> rows_page(const std::string& window_label, uint64_t start, uint64_t end) TW_EXCLUDES(tables_mu_, map_mu_);
  // csv_get_cell: the cell's text (row -1: the header row); empty outside the table.
  Result<std::string> cell(const std::string& window_label, int64_t row, uint64_t col) TW_EXCLUDES(tables_mu_, map_mu_);

  // csv_mutate, csv_undo and csv_redo: the change applied, with its answer. The lock is held through the
  // mirror text, so no read interleaves.
  Result<Json> mutate(const std::string& window_label, const csv::CsvMutationRequest& request,
                      const std::optional<std::string>& user_event) TW_EXCLUDES(tables_mu_, map_mu_);
  Result<Json> undo(const std::string& window_label) TW_EXCLUDES(tables_mu_, map_mu_);
  Result<Json> redo(const std::string& window_label) TW_EXCLUDES(tables_mu_, map_mu_);

 private:
  std::shared_ptr<CsvSession> find(const std::string& window_label) TW_REQUIRES(tables_mu_) TW_EXCLUDES(map_mu_);

  Mutex tables_mu_;  // taken before map_mu_
  Mutex map_mu_;
  std::unordered_map<std::string, std::shared_ptr<CsvSession>> sessions_ TW_GUARDED_BY(map_mu_);
  Mutex parses_mu_;
  std::unordered_map<std::string, CsvParseRegistration> parses_ TW_GUARDED_BY(parses_mu_);
  std::atomic<uint64_t> counter_{0};
};

}  // namespace tw
