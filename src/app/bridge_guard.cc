#include "app/bridge_guard.h"

#include "platform/navigation.h"
#include "config/permissions.h"

namespace tw {

std::optional<BridgeRefusal> check_bridge_call(const char* origin, const char* method, const char* invoke_key,
                                               std::string_view expected_key, std::string_view command) {
  if (!origin || std::string_view(origin) != kPageOrigin) return BridgeRefusal{403, "Origin not allowed", false};
  if (!method || std::string_view(method) != "POST") return BridgeRefusal{405, "Commands are sent with POST.", true};
  if (!invoke_key || expected_key.empty() || std::string_view(invoke_key) != expected_key || !command_allowed(command))
    return BridgeRefusal{403, acl_refusal(command), true};
  return std::nullopt;
}

}  // namespace tw
