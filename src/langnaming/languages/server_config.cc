/*
 * Names Dockerfiles and nginx configurations by trying sources in a fixed order of preference. The
 * Dockerfile namer collects words from all its sources and returns the first, so the order of its
 * statements is the ranking. The nginx namer returns as soon as one source gives a name. Both give
 * no value when nothing matches.
 */
#include "langnaming/languages/server_config.h"

#include <algorithm>
#include <array>
#include <vector>

#include "langnaming/shared.h"

namespace tw::langnaming {
namespace {

constexpr std::string_view kLabel = R"re((?im)^LABEL\s+.*?(?:description|name|title)\s*=\s*"([^"]{1,60})")re";
// For FROM --platform=linux/amd64 acme/node:lts AS web the image is acme/node and the stage is
// web; platform and tag are left out. The closing $ makes the lazy image group reach as far as it
// must.
constexpr std::string_view kFrom =
    R"((?im)^FROM\s+(?:--platform=\S+\s+)?([\w./-]+?)(?::[\w.-]+)?(?:\s+AS\s+(\S+))?$)";
// Handles the shell form and the JSON form: CMD node and CMD ["node"] both give node. A command
// that begins with a slash does not match.
constexpr std::string_view kCommand = R"re((?im)^(?:CMD|ENTRYPOINT)\s+(?:\[")?([a-zA-Z_][\w.-]*))re";
constexpr std::string_view kAppName = R"re((?im)^ENV\s+(?:APP_NAME|SERVICE_NAME|PROJECT_NAME)\s*=\s*"?([a-zA-Z][\w.-]+)"?)re";
// Needs a directory below one of the listed roots: /app/billing gives billing, while /app alone
// does not match.
constexpr std::string_view kWorkdir = R"((?im)^WORKDIR\s+/(?:app|opt|srv|home/\w+)/([a-zA-Z][\w.-]+))";
constexpr std::string_view kExpose = R"((?im)^EXPOSE\s+(\d+))";
constexpr std::string_view kServerName = R"((?m)server_name\s+([\w.\-]+))";
constexpr std::string_view kUpstream = R"((?m)upstream\s+([\w\-]+))";
constexpr std::string_view kListen = R"((?m)listen\s+(\d+))";
// An optional modifier may come before the path, as in location = /health. The bare path / does
// not match, since at least one more character is required.
constexpr std::string_view kLocation = R"((?m)location\s+(?:[~=]*\s+)?(/[\w/\-]+))";

constexpr std::array<std::string_view, 10> kPatterns = {kLabel,      kFrom,     kCommand, kAppName, kWorkdir,
                                                        kExpose,     kServerName, kUpstream, kListen, kLocation};

constexpr std::array<std::string_view, 2> kUnusedStages = {"builder", "base"};
constexpr std::array<std::string_view, 7> kUnusedImages = {"scratch", "latest", "alpine", "ubuntu",
                                                           "debian",  "centos", "busybox"};
constexpr std::array<std::string_view, 3> kUnusedCommands = {"bash", "sh", "cmd"};
constexpr std::array<std::string_view, 2> kUnusedServerNames = {"localhost", "_"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string_view after_last_slash(std::string_view text) {
  const std::size_t at = text.rfind('/');
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

}  // namespace

// Gives no value when none of the sources adds a word.
std::optional<std::string> name_dockerfile(std::string_view content) {
  // Every source is looked at, in order; the first word found names the file.
  std::vector<std::string> words;
  if (const auto label = first_capture(kLabel, content)) words.emplace_back(*label);
  for_each_match_groups(kFrom, content, 2,
                        [&](std::string_view, std::optional<std::string_view> image, std::optional<std::string_view> stage) {
                          // A telling stage name beats the image. With FROM golang AS builder the
                          // stage is refused and the image branch adds golang; FROM alpine adds
                          // nothing.
                          if (stage && !stage->empty() && !is_one_of(kUnusedStages, *stage)) {
                            words.emplace_back(*stage);
                          } else if (image) {
                            const std::string_view name = after_last_slash(*image);
                            if (!name.empty() && !is_one_of(kUnusedImages, name)) words.emplace_back(name);
                          }
                        });
  // Only the first CMD or ENTRYPOINT that matches is examined. If it is a plain shell, no later
  // one is tried.
  if (const auto command = first_capture(kCommand, content); command && !is_one_of(kUnusedCommands, *command)) {
    words.emplace_back(*command);
  }
  // The working directory is consulted only when no ENV line sets an application name.
  if (const auto app = first_capture(kAppName, content)) {
    words.emplace_back(*app);
  } else if (const auto dir = first_capture(kWorkdir, content)) {
    words.emplace_back(*dir);
  }
  // The prefix turns a bare number into a readable name: EXPOSE 8080 gives port-8080.
  if (const auto port = first_capture(kExpose, content)) words.push_back("port-" + std::string(*port));
  if (words.empty()) return std::nullopt;
  return words.front();
}

std::optional<std::string> name_nginx(std::string_view content) {
  // Only the first server_name is checked. If it is localhost or the catch-all _, control moves on
  // to the upstream and not to a second server block.
  if (const auto server = first_capture(kServerName, content); server && !is_one_of(kUnusedServerNames, *server)) {
    return std::string(*server);
  }
  if (const auto upstream = first_capture(kUpstream, content)) return std::string(*upstream);
  if (const auto port = first_capture(kListen, content)) return "nginx-" + std::string(*port);
  std::optional<std::string> path_name;
  for_each_match(kLocation, content, 2, [&](std::string_view, std::optional<std::string_view> path) {
    // The callback has no way to stop the matching, so once a path is stored this test ignores the
    // later one.
    if (path_name || !path || *path == "/") return;
    std::string_view p = *path;
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    // The outer slashes are gone by now and the inner ones become dashes: /api/v1/ gives api-v1.
    std::string word(p);
    std::replace(word.begin(), word.end(), '/', '-');
    path_name = std::move(word);
  });
  return path_name;
}

std::span<const std::string_view> server_config_patterns() { return kPatterns; }

}  // namespace tw::langnaming
