#include "csv/session_registry.h"

#include "csv/writer.h"

namespace tw {

std::string csv_session_current_text(CsvSession& session) {
  if (session.cached_text_version != session.version) {
    session.cached_text = csv::write_csv_text(session.headers, session.rows, session.delimiter);
    session.cached_text_version = session.version;
  }
  return session.cached_text;
}

CsvParseRegistration register_csv_parse(CsvSessionRegistry& registry, const std::string& window_label) {
  CsvParseRegistration fresh{std::make_shared<std::atomic<bool>>(false), 0};
  std::lock_guard lock(registry.parses_mu);
  auto [it, inserted] = registry.parses.try_emplace(window_label);
  if (!inserted && it->second.cancel) it->second.cancel->store(true);
  fresh.number = registry.counter.fetch_add(1);
  it->second = fresh;
  return fresh;
}

void end_csv_parse(CsvSessionRegistry& registry, const std::string& window_label, uint64_t number) {
  std::lock_guard lock(registry.parses_mu);
  auto it = registry.parses.find(window_label);
  if (it != registry.parses.end() && it->second.number == number) registry.parses.erase(it);
}

void cancel_csv_parse(CsvSessionRegistry& registry, const std::string& window_label) {
  std::lock_guard lock(registry.parses_mu);
  auto it = registry.parses.find(window_label);
  if (it != registry.parses.end() && it->second.cancel) it->second.cancel->store(true);
}

bool store_csv_session(CsvSessionRegistry& registry, const std::string& window_label,
                       std::shared_ptr<CsvSession> session) {
  std::shared_ptr<CsvSession> replaced;  // dropped after the lock: a big table takes a while to free
  {
    std::lock_guard lock(registry.sessions_mu);
    auto& slot = registry.sessions[window_label];
    if (slot && slot->parse_number > session->parse_number) return false;
    replaced = std::exchange(slot, std::move(session));
  }
  return true;
}

void dispose_csv_session(CsvSessionRegistry& registry, const std::string& window_label) {
  cancel_csv_parse(registry, window_label);
  std::shared_ptr<CsvSession> dropped;
  {
    std::lock_guard lock(registry.sessions_mu);
    auto it = registry.sessions.find(window_label);
    if (it == registry.sessions.end()) return;
    dropped = std::move(it->second);
    registry.sessions.erase(it);
  }
}

Result<Json> csv_rows_page(CsvSessionRegistry& registry, const std::string& window_label, uint64_t start,
                           uint64_t end) {
  std::vector<csv::CsvRow> rows;
  uint64_t first = 0, version = 0;
  {
    std::lock_guard lock(registry.sessions_mu);
    auto session = csv_session_lookup(registry.sessions, window_label);
    if (!session) return fail(kNoCsvSession);
    const uint64_t n = session->rows.size();
    first = std::min(start, n);
    const uint64_t stop = end >= n ? n : end + 1;
    if (first < stop) rows.reserve(stop - first);
    for (uint64_t i = first; i < stop; ++i) rows.push_back(session->rows[i].to_row());
    version = session->version;
  }
  Json out = Json::object();
  out["start"] = first;
  out["rows"] = std::move(rows);
  out["version"] = version;
  return out;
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

}  // namespace tw
