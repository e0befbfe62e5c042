// The bridge's checks before a call reaches the dispatcher: origin, invoke key, permission set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window_hooks.h"

namespace tw {

// None when the call may go on. A missing or foreign Origin is refused without CORS headers, so a
// no-cors or foreign caller learns nothing; a wrong key or a command outside the permission set is
// refused with the ACL message.
std::optional<BridgeRefusal> check_bridge_call(const char* origin, const char* method, const char* invoke_key,
                                               std::string_view expected_key, std::string_view command);

// None when a large answer's body may be handed to the page at `page_uri` (a page of the page's own origin)
// that shows the invoke key: the same origin and key as a call.
std::optional<BridgeRefusal> check_body_take(const char* page_uri, const char* invoke_key,
                                             std::string_view expected_key);

}  // namespace tw
