/*
 * Finds a newer release, downloads its package and puts it in place of the executable. check asks
 * the endpoints in order for a JSON manifest and returns a Release when its version is above the
 * current one. download fetches that release's URL and returns the bytes once their signature
 * matches the configured key; install then writes them to disk. The helpers parse and format the
 * publication date and order semantic versions. The steps share only the settings fixed at
 * creation, so the caller carries the Release and the package from one to the next.
 */
#include "app/update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/update/minisign.h"

namespace tw {
namespace {

// Reads exactly n decimal digits at pos. Text that is too short or holds another character gives
// false and leaves out unchanged.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

int compare_identifiers(const std::string& a, const std::string& b) {
  auto numeric = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
  bool na = numeric(a), nb = numeric(b);
  if (na && nb) {
    // Digit strings are ordered by length, then as text, so a long number cannot overflow an
    // integer: "9" against "11" is 1 digit against 2 and gives -1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (na != nb) return na ? -1 : 1;  // numeric identifiers sort first
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::vector<std::string> split_dots(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    // Without a further dot the count is huge and substr stops at the end of the text. "beta.2"
    // gives "beta" and "2"; an empty string gives one empty part.
    out.push_back(s.substr(start, dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The name keeps the target's folder because rename works only within one filesystem. mkstemp
// needs the six X characters at the end and replaces them.
std::string sibling_temp(const std::filesystem::path& target) {
  return (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
}

}  // namespace

std::optional<UpdateDateTime> parse_rfc3339(std::string_view s) {
  UpdateDateTime t{};
  int year = 0;
  // The size test comes before the first direct index. 20 characters is the shortest full form, 19
  // for date and time plus "Z", so the fixed positions up to 18 exist.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, t.month) || s[7] != '-' ||
      !digits(s, 8, 2, t.day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, t.hour) ||
      s[13] != ':' || !digits(s, 14, 2, t.minute) || s[16] != ':' || !digits(s, 17, 2, t.second))
    return std::nullopt;
  t.year = year;
  size_t pos = 19;
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
    t.fraction = std::string(s.substr(start, pos - start));
  }
  if (pos >= s.size()) return std::nullopt;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    t.offset_minutes = 0;
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh = 0, om = 0;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // The sign applies to hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330.
    t.offset_minutes = (s[pos] == '-' ? -1 : 1) * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Text after the offset makes the whole value invalid.
  if (pos != s.size()) return std::nullopt;
  // February is listed with 29 days; the check below refuses the 29th outside leap years. 1900 is
  // not a leap year, 2000 is.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Second 60 is accepted because RFC 3339 allows leap seconds.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] || (t.month == 2 && t.day == 29 && !leap) ||
      t.hour > 23 || t.minute > 59 || t.second > 60)
    return std::nullopt;
  return t;
}

std::string format_published_at(const UpdateDateTime& t) {
  std::string year = std::to_string(t.year < 0 ? -t.year : t.year);
  while (year.size() < 4) year.insert(0, "0");
  // Signs go in after the padding, so they do not count towards the four digits: 10000 becomes
  // "+10000" and -5 becomes "-0005".
  if (t.year > 9999) year.insert(0, "+");
  if (t.year < 0) year.insert(0, "-");
  std::string fraction = t.fraction;
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // Trailing zeros are already gone, so "500" shows as "5" and "000" as "0". A missing fraction
  // also shows as "0".
  if (fraction.empty() || fraction == "0") fraction = "0";
  int offset = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
  // The hour is the one time field without padding. An offset of -330 is split as 330 / 60 = 5 and
  // 330 % 60 = 30, giving "-05:30:00".
  return year + "-" + two(t.month) + "-" + two(t.day) + " " + std::to_string(t.hour) + ":" + two(t.minute) + ":" +
         two(t.second) + "." + fraction + " " + (t.offset_minutes < 0 ? "-" : "+") + two(offset / 60) + ":" +
         two(offset % 60) + ":00";
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  // The first differing number decides: 1.10.0 is above 1.9.3 because 10 > 9, and the patch is not
  // looked at.
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() == b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  auto pa = split_dots(a.prerelease), pb = split_dots(b.prerelease);
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (int c = compare_identifiers(pa[i], pb[i])) return c;
  // When all shared identifiers are equal, the shorter list sorts lower: "alpha" is below
  // "alpha.1".
  return pa.size() == pb.size() ? 0 : (pa.size() < pb.size() ? -1 : 1);
}

// Absent or wrongly typed entries are skipped and leave their fields empty; create then refuses an
// empty endpoint list.
UpdaterSettings updater_settings(const AppContext& context) {
  UpdaterSettings out;
  auto it = context.config.plugins.find("updater");
  if (it == context.config.plugins.end()) return out;
  const auto& u = it->second;
  if (u.contains("endpoints") && u["endpoints"].is_array())
    for (const auto& e : u["endpoints"])
      if (e.is_string()) out.endpoints.push_back(e.get<std::string>());
  if (u.contains("pubkey") && u["pubkey"].is_string()) out.pubkey = u["pubkey"].get<std::string>();
  return out;
}

// The updater keeps a pointer to http, so the client must outlive it.
Result<Updater> Updater::create(const UpdaterSettings& settings, SemanticVersion current, HttpClient& http,
                                std::filesystem::path executable) {
  if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  for (const auto& e : settings.endpoints)
    if (e.rfind("https://", 0) != 0) return fail("The configured updater endpoint must use a secure protocol like `https`.");
  return Updater(settings, std::move(current), http, std::move(executable));
}

// An endpoint that does not answer, returns a status outside 2xx or lacks a usable version string
// passes the turn to the next one. The first manifest with a version string settles the result:
// faults in its other fields are returned as errors without asking further endpoints.
Result<std::optional<Release>> Updater::check() {
  std::string last_error;
  for (const auto& endpoint : settings_.endpoints) {
    auto response = http_->get(endpoint, {{"Accept", "application/json"}});
    if (!response) {
      last_error = response.error().message;
      continue;
    }
    if (response->status < 200 || response->status > 299) continue;
    // With exceptions turned off, malformed JSON gives a discarded value, which fails the
    // is_object test below.
    auto manifest = nlohmann::json::parse(response->body, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) continue;
    std::string version_text = manifest["version"].get<std::string>();
    // Only one leading "v" is dropped, so "v1.4.0" is parsed and reported as "1.4.0".
    if (!version_text.empty() && version_text[0] == 'v') version_text.erase(0, 1);
    auto version = parse_semantic_version(version_text);
    if (!version) return fail("invalid version `" + version_text + "` in the update manifest");
    std::optional<std::string> published;
    if (manifest.contains("pub_date") && !manifest["pub_date"].is_null()) {
      // A value that is not a string is turned into its JSON text so that the error can quote it.
      std::string raw = manifest["pub_date"].is_string() ? manifest["pub_date"].get<std::string>() : manifest["pub_date"].dump();
      auto when = parse_rfc3339(raw);
      if (!when) return fail("invalid value for `pub_date`: " + raw);
      published = format_published_at(*when);
    }
    const auto* platform = manifest.contains("platforms") && manifest["platforms"].is_object() &&
                                   manifest["platforms"].contains(kUpdatePlatform)
                               ? &manifest["platforms"][kUpdatePlatform]
                               : nullptr;
    if (!platform || !platform->contains("url") || !(*platform)["url"].is_string())
      return fail("the `url` field was not set on the updater response");
    if (!platform->contains("signature") || !(*platform)["signature"].is_string())
      return fail("the `signature` field was not set on the updater response");
    // Equal versions count as no update. This comes after the field checks, so an incomplete
    // platform entry is an error even when the version is not newer.
    if (compare_versions(*version, current_) <= 0) return std::optional<Release>();
    Release release;
    release.version = version_text;
    release.published_at = published;
    release.url = (*platform)["url"].get<std::string>();
    release.signature = (*platform)["signature"].get<std::string>();
    return std::optional<Release>(std::move(release));
  }
  (void)last_error;
  return fail("Could not fetch a valid release JSON from the remote");
}

Result<std::string> Updater::download(const Release& release) {
  auto response = http_->get(release.url, {{"Accept", "application/octet-stream"}});
  if (!response) return fail(response.error());
  if (response->status < 200 || response->status > 299)
    return fail("Download request failed with status: " + std::to_string(response->status));
  // install does not check signatures, so it should be given the bytes returned from here.
  if (auto ok = verify_minisign(response->body, release.signature, settings_.pubkey); !ok) return fail(ok.error());
  return std::move(response->body);
}

// The new executable is written beside the old one with its mode, made durable, then renamed over it:
// the running process keeps its image and the next start runs the new one.
Status Updater::install(const std::string& package) {
  struct stat st {};
  if (::stat(executable_.c_str(), &st) != 0) return fail("the program's file cannot be read: " + std::string(std::strerror(errno)));
  std::string tmp = sibling_temp(executable_);
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    return fail("the program's folder " + executable_.parent_path().string() + " is not writable: " +
                std::strerror(errno));
  }
  // mkstemp creates the file readable and writable by its owner only. Without the copied mode the
  // new program could not be executed.
  bool ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop continues from the count reached. An
  // interrupted call is repeated; another failure ends the loop.
  while (ok && written < package.size()) {
    ssize_t n = ::write(fd, package.data() + written, package.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the program's name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // Saved now because close and unlink can change errno before the message is built.
  int saved_errno = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), executable_.c_str()) != 0) {
    // Reaching this with ok still true means the rename failed, so its errno is the one to report.
    if (ok) saved_errno = errno;
    ::unlink(tmp.c_str());
    return fail("the new program could not be written: " + std::string(std::strerror(saved_errno)));
  }
  // Syncing the folder makes the rename itself durable. Failures here are ignored, since the new
  // program is already in place.
  int dir = ::open(executable_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace tw
