// The compiled-in context: identity, the window record "main", security, updater and packaging settings,
// the embedded page and the permission authority. Built once at start and read-only for the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "config/page_assets.h"
#include "config/permissions.h"
#include "config/security.h"

namespace tw {

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

enum class WindowTheme { Light, Dark };

// Unset optionals leave the web view's or the window system's default. Fields for other platforms are
// kept as data and have no effect here.
struct WindowRecord {
  std::string label;
  bool create = false;
  std::string url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> minWidth, minHeight;
  std::optional<double> maxWidth, maxHeight;
  std::optional<bool> preventOverflow;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false, alwaysOnTop = false, visibleOnAllWorkspaces = false, contentProtected = false,
       skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<WindowTheme> theme;
  std::string titleBarStyle = "visible";
  std::optional<std::pair<double, double>> trafficLightPosition;
  bool hiddenTitle = false, acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier, additionalBrowserArgs;
  bool shadow = true;
  std::optional<nlohmann::json> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent, proxyUrl;
  bool zoomHotkeysEnabled = false, browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Rgba> backgroundColor;
  std::optional<std::string> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataDirectory, dataStoreIdentifier;
  std::string scrollBarStyle = "default";
  std::optional<std::string> activityName, createdByActivityName, requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;
};

struct BuildSettings {
  std::string pageEntry;          // resolved against the application's own origin
  std::string developmentOrigin;  // widens the navigation filter to this scheme, host and port
  std::string pageFolder;         // where the asset table was made from; never read at run time
};

struct PackagingSettings {
  std::vector<std::string> icons;
  std::string installer;  // the Windows installer kind
};

struct AppConfig {
  std::string productName;
  std::string version;
  std::string identifier;
  std::string description;
  std::vector<std::string> authors;
  BuildSettings build;
  std::vector<WindowRecord> windows;
  SecuritySettings security;
  std::map<std::string, nlohmann::json> plugins;  // settings per plug-in name; only "updater" has any
  PackagingSettings packaging;

  // The record whose label is exactly `label`, or null.
  const WindowRecord* find_window(std::string_view label) const;
};

struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string prerelease, build;
};

// "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]", numbers without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
};

struct AppContext {
  AppConfig config;
  const EmbeddedPage* page = nullptr;
  std::span<const unsigned char> defaultWindowIcon;
  PackageInfo package;
  PermissionAuthority permissions;
};

// Assembles the context around the asset table. Same result on every run; reads nothing from disk.
// Fails only when the compiled-in version is not a semantic version.
Result<AppContext> build_context(const EmbeddedPage& page);

}  // namespace tw
