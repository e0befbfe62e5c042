/*
 * Fills an AppConfig from compiled-in constants, parses its version text, and packs both with the
 * page pointer, the icon and the permission grants into one AppContext. The version parser depends
 * on nothing but its argument: it cuts off the build text, then the prerelease, and reads what is
 * left as three numbers. The context stores a pointer to the page it is given, not a copy, so that
 * page must outlive it.
 */
#include "config/app_context.h"

#include <charconv>

namespace tw {

namespace {

constexpr std::string_view kProductName = "Tarnwick";
constexpr std::string_view kVersion = "0.4.0";

// A development key: the release process replaces it with the key it signs update packages with.
constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMTNCQjU2RjM0NkRCNjQ1NQpSV1JWWk50RzgxYTdFNUprdjZHSlNtL1hsZj"
    "RyRUJFWTBGUnNqbnppNGlxbzErTkQrWmx3Q28zRQo=";

WindowRecord main_window() {
  WindowRecord w;
  w.label = "main";
  w.create = false;  // the setup step opens it from this record
  w.url = "index.html";
  w.width = 800;
  w.height = 600;
  w.minWidth = 400;
  w.minHeight = 300;
  w.title = std::string(kProductName);
  w.visible = false;      // the window-state restore shows it
  w.decorations = false;  // the page draws its own title bar
  w.theme = WindowTheme::Dark;
  w.backgroundColor = Rgba{27, 30, 38, 255};
  return w;
}

// nlohmann::json reads a braced list as an object when its elements are all pairs that begin with
// a string, and as an array otherwise: `windows` becomes an object, `endpoints` an array of one
// URL.
nlohmann::json updater_settings() {
  return {
      {"endpoints", {"https://github.com/tarnwick/tarnwick/releases/latest/download/latest.json"}},
      {"pubkey", kUpdaterPublicKey},
      {"windows", {{"installMode", "passive"}}},
  };
}

// A numeric identifier: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view text, uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  // from_chars reports a value above 64 bits as an error but stops quietly at a non-digit, so both
  // checks are needed: "12a" yields 12 with `end` short of the "a".
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Checks a dot-separated list whose parts must be non-empty and made of ASCII letters, digits or
// hyphens. With numeric_rule, an all-digit part with a leading zero fails too: "rc.01" is refused
// as a prerelease but passes as build text.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  if (text.empty()) return false;
  for (size_t start = 0;;) {
    size_t dot = text.find('.', start);
    auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      bool digit = c >= '0' && c <= '9';
      all_digits = all_digits && digit;
      if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
    }
    if (numeric_rule && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot `start` equals text.size(), which substr accepts, so the next round
    // sees an empty part and returns false.
    start = dot + 1;
  }
}

}  // namespace

// The pointer leads into `windows` and is valid while that vector is neither changed nor
// destroyed. With duplicate labels the first record wins.
const WindowRecord* AppConfig::find_window(std::string_view label) const {
  for (const auto& window : windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto invalid = [&] { return fail("Invalid semantic version: " + std::string(text)); };
  SemanticVersion v;
  // The build text goes first because it may contain a dash itself: in "1.2.3+a-b" a search for
  // the dash would otherwise split inside it.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return invalid();
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.prerelease = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.prerelease, true)) return invalid();
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos || !parse_number(text.substr(0, first), v.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(text.substr(second + 1), v.patch)) {
    return invalid();
  }
  return v;
}

Result<AppContext> build_context(const EmbeddedPage& page) {
  AppConfig config;
  config.productName = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = "app.tarnwick.Tarnwick";
  config.description = "A fast scratchpad for code, data, and quick thinking.";
  config.authors = {"The Tarnwick developers"};
  config.windows = {main_window()};
  config.security = default_security_settings();
  config.build = {.pageEntry = "index.html", .developmentOrigin = "http://localhost:5173", .pageFolder = "../build"};
  config.packaging = {
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
      .installer = "nsis",
  };
  config.plugins["updater"] = updater_settings();

  auto version = parse_semantic_version(config.version);
  if (!version) return fail(version.error());
  // These fields are copied out of config before the return below moves it away.
  PackageInfo package{
      .name = config.productName,
      .version = std::move(version.value()),
      .authors = config.authors,
      .description = config.description,
  };

  return AppContext{
      .config = std::move(config),
      .page = &page,
      .defaultWindowIcon = default_window_icon(),
      .package = std::move(package),
      .permissions = build_permission_authority(),
  };
}

}  // namespace tw
