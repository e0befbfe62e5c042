// The self-updater: release manifest, signed package download and installation of the new executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/update/http.h"
#include "common/result.h"
#include "config/app_context.h"

namespace tw {

// The platform entry of the manifest this build installs from.
inline constexpr const char* kUpdatePlatform = "linux-x86_64";

struct UpdateDateTime {
  int64_t year;
  int month, day, hour, minute, second;
  std::string fraction;  // decimal digits of the second, as written (may be empty)
  int offset_minutes;    // east of UTC
};

// RFC 3339 ("2025-03-01T09:05:00Z", fraction and offset optional parts as the standard allows).
std::optional<UpdateDateTime> parse_rfc3339(std::string_view text);
// "2025-03-01 9:05:00.0 +00:00:00": the layout the page shows.
std::string format_published_at(const UpdateDateTime& t);

// Semantic-version order: numbers numerically; a pre-release sorts below its release.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> published_at;
  std::string url;
  std::string signature;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

class Updater {
 public:
  // Fails with the configuration's description: no endpoint, or one that is not HTTPS.
  static Result<Updater> create(const UpdaterSettings& settings, SemanticVersion current, HttpClient& http,
                                std::filesystem::path executable);

  // None when the manifest's version is not above the running one.
  Result<std::optional<Release>> check();
  // The package's bytes, their signature verified.
  Result<std::string> download(const Release& release);
  // Replaces the executable atomically with the package (it is the single executable).
  Status install(const std::string& package);

 private:
  Updater(UpdaterSettings s, SemanticVersion v, HttpClient& h, std::filesystem::path exe)
      : settings_(std::move(s)), current_(std::move(v)), http_(&h), executable_(std::move(exe)) {}
  UpdaterSettings settings_;
  SemanticVersion current_;
  HttpClient* http_;
  std::filesystem::path executable_;
};

// The updater's settings from the compiled-in configuration.
UpdaterSettings updater_settings(const AppContext& context);

}  // namespace tw
