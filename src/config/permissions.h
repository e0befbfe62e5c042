// Which commands the page may call: permission manifests, the capability "default" and the grants
// resolved from it. The command bridge asks before the dispatcher sees a call.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct Permission {
  std::vector<std::string> allow;  // command names as the page sends them
  std::vector<std::string> deny;
};

// Permission identifier → permission.
using PermissionManifest = std::map<std::string, Permission>;

// The application's own manifest: "allow-…" and "deny-…" for each application command.
inline constexpr std::string_view kAppManifest = "__app-acl__";

struct Capability {
  std::string identifier;
  std::string window;                    // the window label the grants are for
  bool local = true;                     // only the locally served page, no remote origin
  std::vector<std::string> permissions;  // "<manifest>:<permission>", or a bare identifier of the app manifest
};

struct Grant {
  std::string window;
  bool local = true;
};

struct PermissionAuthority {
  std::map<std::string, PermissionManifest> manifests;
  std::map<std::string, Grant, std::less<>> grants;  // keyed by command name; exact, case-sensitive

  // True only when `command` is granted to the window labelled exactly `window_label`.
  bool allows(std::string_view command, std::string_view window_label) const;
};

// The 66 application commands, ascending.
std::span<const std::string_view> application_commands();

// The eleven framework commands the page may call, "plugin:<area>|<name>".
std::span<const std::string_view> framework_commands();

// ("allow", "delete_file") gives "allow-delete-file".
std::string permission_name(std::string_view prefix, std::string_view command);

Capability default_capability();

PermissionAuthority build_permission_authority();

// The check of the command bridge for the window "main", against the grants resolved once.
bool command_allowed(std::string_view command);

// The message a refused call is rejected with.
std::string acl_refusal(std::string_view command);

}  // namespace tw
