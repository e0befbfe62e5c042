#include "files/stale_temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

namespace tw::files {

namespace {

std::string read_link(const std::string& path) {
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(path, ec).string();
  if (ec) return {};
  // A running program whose file was replaced (an update) still counts as that program.
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The state letter of /proc/<pid>/stat: a zombie has ended and holds no file open.
char process_state(const std::string& proc) {
  std::string stat = first_line(proc + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

}  // namespace

std::optional<pid_t> temp_file_owner(const std::string& name) {
  // "." name "." pid "." counter ".tmp", the name itself may hold dots.
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + 1 + 1 + 1 + 1 + 1 + kSuffix.size() || name[0] != '.' || !name.ends_with(kSuffix)) return {};
  std::string_view rest(name.data() + 1, name.size() - 1 - kSuffix.size());
  auto digits_before = [](std::string_view s, size_t end) {
    size_t start = end;
    while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9') --start;
    return start;
  };
  size_t counter_start = digits_before(rest, rest.size());
  if (counter_start == rest.size() || counter_start == 0 || rest[counter_start - 1] != '.') return {};
  size_t pid_end = counter_start - 1;
  size_t pid_start = digits_before(rest, pid_end);
  if (pid_start == pid_end || pid_start < 2 || rest[pid_start - 1] != '.') return {};
  long long pid = 0;
  auto [ptr, ec] = std::from_chars(rest.data() + pid_start, rest.data() + pid_end, pid);
  if (ec != std::errc() || pid <= 0 || pid > 0x7fffffff) return {};
  return static_cast<pid_t>(pid);
}

bool is_running_instance(pid_t pid) {
  if (pid == ::getpid()) return true;
  std::string proc = "/proc/" + std::to_string(pid);
  struct stat st;
  if (::stat(proc.c_str(), &st) != 0) return errno != ENOENT;
  char state = process_state(proc);
  if (state == 'Z' || state == 'X') return false;
  std::string own_exe = read_link("/proc/self/exe");
  std::string exe = read_link(proc + "/exe");
  if (!exe.empty() && exe == own_exe) return true;
  // Another user's process hides its executable; its name still tells.
  return first_line(proc + "/comm") == first_line("/proc/self/comm");
}

std::size_t remove_stale_temp_files(const std::filesystem::path& folder) {
  // Without /proc nothing can tell a live writer from a dead one: leave everything.
  if (::access("/proc/self/exe", F_OK) != 0) return 0;
  std::size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::optional<pid_t> owner = temp_file_owner(name);
    if (!owner) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (is_running_instance(*owner)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

void sweep_folder_once(const std::filesystem::path& folder) {
  static std::mutex mu;
  static std::set<std::filesystem::path> swept;
  {
    std::lock_guard lock(mu);
    if (!swept.insert(folder.lexically_normal()).second) return;
  }
  // Only other processes' files are taken, so writes of this process may go on meanwhile.
  remove_stale_temp_files(folder);
}

}  // namespace tw::files
