/*
 * Keeps one table per window and runs reads, edits, undo and redo on it under a lock, beside a
 * second map that tracks running parses. A parse gets its number and cancel flag from
 * register_parse, and the number later decides whether its session may replace the stored one.
 * Table operations take tables_mu_, then look the session up through find, which takes map_mu_
 * briefly and returns a shared pointer. That pointer keeps a table alive for an operation in
 * progress even when store or dispose removes it from the map meanwhile.
 */
#include "csv/session_registry.h"

#include <utility>
#include <vector>

#include "csv/ops.h"
#include "csv/writer.h"

namespace tw {

std::string csv_session_current_text(CsvSession& session) {
  // kNoCachedText differs from any version in practice, so it forces a rewrite. This writes to the
  // session even for a plain read, so a shared session needs the tables lock here.
  if (session.cached_text_version != session.version) {
    session.cached_text =
        csv::write_csv_text(session.headers, session.rows, session.delimiter, session.final_line_break);
    session.cached_text_version = session.version;
  }
  return session.cached_text;
}

Json csv_snapshot(const CsvSession& session) {
  Json out = Json::object();
  out["headers"] = session.headers;
  out["rowCount"] = session.rows.size();
  out["delimiter"] = std::string(1, session.delimiter);
  out["errors"] = session.errors;
  out["version"] = session.version;
  out["liveMirrorEnabled"] = session.live_mirror_enabled;
  return out;
}

CsvParseRegistration CsvSessionRegistry::register_parse(const std::string& window_label) {
  CsvParseRegistration fresh{std::make_shared<std::atomic<bool>>(false), 0};
  MutexLock lock(parses_mu_);
  auto [it, inserted] = parses_.try_emplace(window_label);
  // The earlier parse holds the same flag through its own shared pointer, so it still sees the
  // cancellation after its registration is overwritten below.
  if (!inserted && it->second.cancel) it->second.cancel->store(true);
  // Numbers are drawn under the lock, so a window's later registration has the higher number.
  fresh.number = counter_.fetch_add(1);
  it->second = fresh;
  return fresh;
}

void CsvSessionRegistry::end_parse(const std::string& window_label, uint64_t number) {
  MutexLock lock(parses_mu_);
  auto it = parses_.find(window_label);
  // If parse 4 was superseded by parse 5, the late end of 4 finds number 5 here and leaves that
  // registration alone.
  if (it != parses_.end() && it->second.number == number) parses_.erase(it);
}

void CsvSessionRegistry::cancel_parse(const std::string& window_label) {
  MutexLock lock(parses_mu_);
  auto it = parses_.find(window_label);
  if (it != parses_.end() && it->second.cancel) it->second.cancel->store(true);
}

bool CsvSessionRegistry::parsing(const std::string& window_label) {
  MutexLock lock(parses_mu_);
  return parses_.contains(window_label);
}

bool CsvSessionRegistry::store(const std::string& window_label, std::shared_ptr<CsvSession> session) {
  std::shared_ptr<CsvSession> replaced;  // dropped after the lock
  {
    MutexLock lock(map_mu_);
    auto& slot = sessions_[window_label];
    // With a table from parse 5 in place, one from parse 4 is refused; an equal number replaces
    // it. The session must be non-null and carry its parse number already.
    if (slot && slot->parse_number > session->parse_number) return false;
    replaced = std::exchange(slot, std::move(session));
  }
  return true;
}

void CsvSessionRegistry::dispose(const std::string& window_label) {
  // This sets the flag but leaves the registration, so parsing() stays true until end_parse
  // removes it. The parses lock is released again before the map lock is taken.
  cancel_parse(window_label);
  std::shared_ptr<CsvSession> dropped;  // dropped after the lock
  {
    MutexLock lock(map_mu_);
    auto it = sessions_.find(window_label);
    if (it == sessions_.end()) return;
    dropped = std::move(it->second);
    sessions_.erase(it);
  }
}

std::shared_ptr<CsvSession> CsvSessionRegistry::find(const std::string& window_label) {
  MutexLock lock(map_mu_);
  auto it = sessions_.find(window_label);
  return it == sessions_.end() ? nullptr : it->second;
}

std::unordered_set<std::string> CsvSessionRegistry::windows_with_table() {
  std::unordered_set<std::string> labels;
  MutexLock lock(map_mu_);
  for (const auto& [label, session] : sessions_)
    if (session) labels.insert(label);
  return labels;
}

std::optional<CsvTableText> CsvSessionRegistry::text(const std::string& window_label) {
  MutexLock lock(tables_mu_);
  auto session = find(window_label);
  if (!session) return std::nullopt;
  return CsvTableText{session->version, csv_session_current_text(*session)};
}

std::optional<CsvSessionCounters> CsvSessionRegistry::counters(const std::string& window_label) {
  MutexLock lock(tables_mu_);
  auto session = find(window_label);
  if (!session) return std::nullopt;
  // No text is produced here, so the cached version may lag behind the table's version.
  return CsvSessionCounters{session->version, session->cached_text_version, session->parse_number,
                            session->rows.size()};
}

Result<Json> CsvSessionRegistry::rows_page(const std::string& window_label, uint64_t start, uint64_t end) {
  std::vector<csv::CsvRow> rows;
  uint64_t first = 0, version = 0;
  {
    MutexLock lock(tables_mu_);
    auto session = find(window_label);
    if (!session) return fail(kNoCsvSession);
    const uint64_t n = session->rows.size();
    first = std::min(start, n);
    // The inclusive end becomes an exclusive stop. Testing end against n first keeps end + 1 from
    // wrapping at the largest value. With 10 rows, 8 to 20 gives rows 8 and 9.
    const uint64_t stop = end >= n ? n : end + 1;
    // A start past the end of the range, such as 5 to 2, makes first 5 and stop 3; the unsigned
    // difference would wrap, so nothing is reserved and the loop does not run.
    if (first < stop) rows.reserve(stop - first);
    for (uint64_t i = first; i < stop; ++i) rows.push_back(session->rows[i].to_row());
    // Read under the same lock as the rows, so the version is the one these rows belong to.
    version = session->version;
  }
  Json out = Json::object();
  out["start"] = first;
  out["rows"] = std::move(rows);
  out["version"] = version;
  return out;
}

Result<std::string> CsvSessionRegistry::cell(const std::string& window_label, int64_t row, uint64_t col) {
  MutexLock lock(tables_mu_);
  auto session = find(window_label);
  if (!session) return fail(kNoCsvSession);
  if (row == -1) return col < session->headers.size() ? session->headers[col] : std::string();
  if (row < 0 || static_cast<uint64_t>(row) >= session->rows.size()) return std::string();
  csv::CsvRowView cells = session->rows[static_cast<uint64_t>(row)];
  // Rows are ragged, so the column is checked against this row's own cell count. The text is
  // copied because the view points into the arena, which an edit may repack once the lock is gone.
  return col < cells.size() ? std::string(cells[col]) : std::string();
}

Result<Json> CsvSessionRegistry::mutate(const std::string& window_label, const csv::CsvMutationRequest& request,
                                        const std::optional<std::string>& user_event) {
  MutexLock lock(tables_mu_);
  auto session = find(window_label);
  if (!session) return fail(kNoCsvSession);
  auto list = csv::build_change_list(request, *session);
  // A request that yields no change list still goes on to apply_csv_mutation, with an empty list
  // and changed as false, and its answer is returned.
  const bool changed = list.has_value();
  return csv::apply_csv_mutation(*session, changed ? std::move(*list) : csv::CsvChangeList{}, true, changed,
                                 user_event);
}

Result<Json> CsvSessionRegistry::undo(const std::string& window_label) {
  // Held until the answer is built, so other callers see the table either before or after the
  // whole step.
  MutexLock lock(tables_mu_);
  auto session = find(window_label);
  if (!session) return fail(kNoCsvSession);
  return csv::undo_csv_change(*session);
}

Result<Json> CsvSessionRegistry::redo(const std::string& window_label) {
  MutexLock lock(tables_mu_);
  auto session = find(window_label);
  if (!session) return fail(kNoCsvSession);
  return csv::redo_csv_change(*session);
}

}  // namespace tw
