#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

struct SidebarSearchRun;
struct EditorFindRun;

// Each window's running sidebar search and the sequence of searches.
struct SidebarSearchState {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<SidebarSearchRun>> runs;
  std::mutex sequence_mu;
  uint32_t sequence = 0;
};

// Each window's running find scan and its last statistics.
struct EditorFindState {
  std::mutex runs_mu;
  std::unordered_map<std::string, std::shared_ptr<EditorFindRun>> runs;
  std::mutex results_mu;
  std::unordered_map<std::string, std::shared_ptr<EditorFindRun>> results;
};

}  // namespace tw
