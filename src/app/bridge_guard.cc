/*
 * Decides whether a page request may go on, with one check for command calls and one for fetching
 * a large answer's body. Both return the first refusal they meet, or nothing when the request
 * passes.
 */
#include "app/bridge_guard.h"

#include "platform/navigation.h"
#include "config/permissions.h"

namespace tw {

std::optional<BridgeRefusal> check_bridge_call(const char* origin, const char* method, const char* invoke_key,
                                               std::string_view expected_key, std::string_view command) {
  if (!origin || std::string_view(origin) != kPageOrigin) return BridgeRefusal{403, "Origin not allowed", false};
  if (!method || std::string_view(method) != "POST") return BridgeRefusal{405, "Commands are sent with POST.", true};
  // An empty expected key refuses the call, so an empty header can't match a key that was never
  // set.
  if (!invoke_key || expected_key.empty() || std::string_view(invoke_key) != expected_key || !command_allowed(command))
    return BridgeRefusal{403, acl_refusal(command), true};
  return std::nullopt;
}

std::optional<BridgeRefusal> check_body_take(const char* page_uri, const char* invoke_key,
                                             std::string_view expected_key) {
  const std::string_view uri = page_uri ? page_uri : "";
  // The character after the origin must be a slash, or a longer host or port with the same start
  // would pass.
  if (!uri.starts_with(kPageOrigin) || uri.substr(kPageOrigin.size(), 1) != "/")
    return BridgeRefusal{403, "Origin not allowed", false};
  if (!invoke_key || expected_key.empty() || std::string_view(invoke_key) != expected_key)
    return BridgeRefusal{403, "The invoke key does not match.", false};
  return std::nullopt;
}

}  // namespace tw
