#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

struct CsvParseRun;

// A window's table. Until the table model lands, the session holds the table's text as of `version`.
struct CsvSession {
  std::uint64_t version = 0;  // the table's version, raised by every edit
  std::string text;           // the table as CSV at `version`
};

// Each window's table session and its running parse.
struct CsvSessionRegistry {
  std::mutex sessions_mu;
  std::unordered_map<std::string, std::shared_ptr<CsvSession>> sessions;
  std::mutex parses_mu;
  std::unordered_map<std::string, std::shared_ptr<CsvParseRun>> parses;
  std::atomic<uint64_t> counter{0};
};

// The window's session, or null. REQUIRES: the caller holds `sessions_mu`.
inline std::shared_ptr<CsvSession> csv_session_lookup(
    const std::unordered_map<std::string, std::shared_ptr<CsvSession>>& sessions, const std::string& window_label) {
  auto it = sessions.find(window_label);
  return it == sessions.end() ? nullptr : it->second;
}

// A copy of the table's text with every edit so far. REQUIRES: the caller holds `sessions_mu`.
inline std::string csv_session_current_text(const CsvSession& session) { return session.text; }

}  // namespace tw
