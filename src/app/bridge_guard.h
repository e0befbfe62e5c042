// The bridge's checks before a call reaches the dispatcher: origin, invoke key, permission set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct BridgeRefusal {
  int status;           // 403 or 405
  std::string message;  // the answer's JSON string
  bool cors;            // whether the page's own origin may read the refusal
};

// None when the call may go on. A missing or foreign Origin is refused without CORS headers, so a
// no-cors or foreign caller learns nothing; a wrong key or a command outside the permission set is
// refused with the ACL message.
std::optional<BridgeRefusal> check_bridge_call(const char* origin, const char* method, const char* invoke_key,
                                               std::string_view expected_key, std::string_view command);

}  // namespace tw
