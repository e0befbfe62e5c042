/*
 * Builds the table that decides which commands the page may call. Two fixed lists yield an allow
 * and a deny permission per command; the default capability names the allow permissions, and
 * resolving it turns those names back into grants keyed by command. Manifests and capability
 * derive the names through the same helpers, so a change to the naming must reach both sides. A
 * command in neither list gets no grant and is refused.
 */
#include "config/permissions.h"

#include <array>
#include <set>

namespace tw {

namespace {

// The size is written out: one name too many does not compile, but one too few leaves an empty
// name at the end, so change the number together with the list.
constexpr std::array<std::string_view, 66> kApplicationCommands = {
    "autosave_activate_document", "autosave_activate_untitled", "autosave_flush_before_switch",
    "autosave_notify_changed", "autosave_set_csv_mode", "autosave_set_eol", "autosave_set_language_hint",
    "autosave_submit_content", "cancel_editor_find", "cancel_file_read", "cancel_markdown_preview",
    "cancel_sidebar_search", "cancel_transformation", "check_for_updates", "clipboard_write_chunk", "csv_cancel",
    "csv_copy_to_clipboard", "csv_dispose", "csv_flush_text", "csv_get_cell", "csv_get_rows", "csv_initialize",
    "csv_mutate", "csv_redo", "csv_undo", "delete_file", "detect_by_filename", "detect_language", "duplicate_file",
    "duplicate_local_file_as_vellum", "editor_detect_indent", "editor_find_scan", "editor_find_selection",
    "execute_transformation", "get_all_settings", "get_app_info", "get_app_setting", "get_last_active_document",
    "get_memory_info", "get_recent_files", "install_available_update", "open_about_link", "open_markdown_link",
    "pick_document", "pick_notes_root", "pick_save_document", "prepare_close", "read_file_content",
    "read_markdown_preview_asset", "rename_file", "render_markdown_preview", "reset_notes_root",
    "resolve_default_notes_root", "resolve_notes_root", "reveal_document", "save_untitled_vellum",
    "search_sidebar_files", "set_app_setting", "set_last_active_document", "set_menu_save_enabled",
    "set_menu_word_wrap", "suggest_name_for_file", "suggest_vellum_name", "take_external_open_request",
    "untrack_local_file", "write_file_content",
};

// Our platform layer's own commands that the page may use; every other operation of those areas is refused.
constexpr std::array<std::string_view, 11> kFrameworkCommands = {
    "plugin:event|emit",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:window|close",
    "plugin:window|minimize",
    "plugin:window|toggle_maximize",
    "plugin:window|drag_toggle_maximize",  // double-click in a drag area
    "plugin:window|is_maximized",
    "plugin:window|start_dragging",
    "plugin:clipboard|write_text",
    "plugin:os|type",
};

struct QualifiedName {
  std::string_view area;
  std::string_view name;
};

// Splits "plugin:window|close" into area "window" and name "close": the prefix is 7 characters and
// the bar is at 13, so the area is 6 long. The command must have both prefix and bar, and the
// results are views into it.
QualifiedName split_framework_command(std::string_view command) {
  constexpr std::string_view kPrefix = "plugin:";
  auto bar = command.find('|');
  return {command.substr(kPrefix.size(), bar - kPrefix.size()), command.substr(bar + 1)};
}

// The key is made from `name`, while the stored entry is the full command text the page sends:
// "allow-toggle-maximize" holds "plugin:window|toggle_maximize".
void add_allow_deny(PermissionManifest& manifest, std::string_view name, std::string_view command) {
  manifest[permission_name("allow", name)].allow.emplace_back(command);
  manifest[permission_name("deny", name)].deny.emplace_back(command);
}

}  // namespace

std::span<const std::string_view> application_commands() { return kApplicationCommands; }

std::span<const std::string_view> framework_commands() { return kFrameworkCommands; }

// Names that differ in nothing but "_" and "-" give the same permission, and would share one entry
// within a manifest.
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  out += '-';
  for (char c : command) out += c == '_' ? '-' : c;
  return out;
}

bool PermissionAuthority::allows(std::string_view command, std::string_view window_label) const {
  auto it = grants.find(command);
  return it != grants.end() && it->second.window == window_label;
}

// Names allow permissions and no deny ones. Application entries stay bare, such as
// "allow-delete-file"; framework entries carry their area, such as "os:allow-type", and the colon
// is what tells the resolver which manifest to open.
Capability default_capability() {
  Capability capability{.identifier = "default", .window = "main", .local = true, .permissions = {}};
  for (auto command : kApplicationCommands) capability.permissions.push_back(permission_name("allow", command));
  for (auto command : kFrameworkCommands) {
    auto [area, name] = split_framework_command(command);
    capability.permissions.push_back(std::string(area) + ":" + permission_name("allow", name));
  }
  return capability;
}

PermissionAuthority build_permission_authority() {
  PermissionAuthority authority;
  auto& app = authority.manifests[std::string(kAppManifest)];
  for (auto command : kApplicationCommands) add_allow_deny(app, command, command);
  // Commands of one area share a manifest, created when the first of them is met: emit, listen and
  // unlisten together give "event" six permissions.
  for (auto command : kFrameworkCommands) {
    auto [area, name] = split_framework_command(command);
    add_allow_deny(authority.manifests[std::string(area)], name, command);
  }

  // Resolve the capability: every allowed command is granted to its window unless some permission denies it.
  Capability capability = default_capability();
  // Both sets are filled completely before a grant is made, so a denial wins wherever it stands in
  // the capability's list.
  std::set<std::string, std::less<>> allowed, denied;
  for (const auto& identifier : capability.permissions) {
    auto colon = identifier.find(':');
    std::string manifest = colon == std::string::npos ? std::string(kAppManifest) : identifier.substr(0, colon);
    std::string key = colon == std::string::npos ? identifier : identifier.substr(colon + 1);
    // at() throws std::out_of_range for an unknown manifest or permission, so a mistyped name in
    // the capability ends the build instead of being skipped.
    const Permission& permission = authority.manifests.at(manifest).at(key);
    allowed.insert(permission.allow.begin(), permission.allow.end());
    denied.insert(permission.deny.begin(), permission.deny.end());
  }
  for (const auto& command : allowed) {
    if (denied.contains(command)) continue;
    authority.grants.emplace(command, Grant{.window = capability.window, .local = capability.local});
  }
  return authority;
}

bool command_allowed(std::string_view command) {
  // Built on the first call and reused afterwards. C++ guarantees that one thread initialises a
  // local static while others wait, and later calls just read it.
  static const PermissionAuthority authority = build_permission_authority();
  return authority.allows(command, "main");
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace tw
