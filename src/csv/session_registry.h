#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

struct CsvSession;
struct CsvParseRun;

// Each window's table session and its running parse.
struct CsvSessionRegistry {
  std::mutex sessions_mu;
  std::unordered_map<std::string, std::shared_ptr<CsvSession>> sessions;
  std::mutex parses_mu;
  std::unordered_map<std::string, std::shared_ptr<CsvParseRun>> parses;
  std::atomic<uint64_t> counter{0};
};

}  // namespace tw
