// What the window asks of the program above it. The desktop layer knows no subsystem: the program
// hands it these when it starts the window.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.h"

namespace tw {

struct BridgeRefusal {
  int status;           // 403 or 405
  std::string message;  // the answer's JSON string
  bool cors;            // whether the page's own origin may read the refusal
};

struct WindowHooks {
  // None when the call may go on. Without a check every call is refused.
  std::function<std::optional<BridgeRefusal>(const char* origin, const char* method, const char* invoke_key,
                                             std::string_view expected_key, std::string_view command)>
      check_call;
  // None when the page at that address, with that key, may take a body waiting in shared memory. Without a
  // check every take is refused.
  std::function<std::optional<BridgeRefusal>(const char* page_uri, const char* invoke_key,
                                             std::string_view expected_key)>
      check_take;
  // The program's own launch (later = false) and each later launch handed over (program path first).
  std::function<void(const std::vector<std::string>& arguments, const std::filesystem::path& cwd, bool later)>
      launched;
  // Local files dropped on a window.
  std::function<void(const std::string& window, std::vector<std::filesystem::path> paths)> dropped;
  // Starts the application command the request names; false, with the request untouched, when none has
  // that name. Without it every application command is unknown.
  std::function<bool(Request&& req)> dispatch;
};

}  // namespace tw
