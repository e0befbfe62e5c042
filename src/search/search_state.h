// The shared objects of the search features: each window's running request and its cancel flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

struct EditorFindRun;

// The registration of one running sidebar search.
struct ActiveSidebarSearch {
  std::shared_ptr<std::atomic<bool>> cancel;  // shared with the running search; setting it stops the search
  std::uint64_t request_id = 0;
};

// Each window's running sidebar search. `mu` is held only while an entry is looked up, put, replaced or
// removed, never across the search.
struct SidebarSearchState {
  std::mutex mu;
  std::unordered_map<std::string, ActiveSidebarSearch> active_searches;
};

// Each window's running find scan and its last statistics.
struct EditorFindState {
  std::mutex runs_mu;
  std::unordered_map<std::string, std::shared_ptr<EditorFindRun>> runs;
  // Under `runs_mu`: each window's latest token. A count takes a new one when it starts and a cancel
  // takes one too, so a count keeps its scan only while no later count or cancel of its window came.
  std::unordered_map<std::string, std::uint64_t> latest_tokens;
  std::uint64_t next_token = 0;
  std::mutex results_mu;
  std::unordered_map<std::string, std::shared_ptr<EditorFindRun>> results;
};

}  // namespace tw
