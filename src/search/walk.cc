/*
 * Collects the files a search may look into by recursing through the notes folder and testing each
 * entry against ignore rules. The walker keeps a stack of per-folder rules, outermost first: the
 * folders above the root are loaded before the walk, and each folder visited is pushed on entry
 * and popped on leaving. An entry is judged by reading that stack from the nearest folder
 * outwards, then by the user's global git rules. The public functions find that global file, run
 * the walk and append the local files unfiltered.
 */
#include "search/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "search/cancel.h"
#include "search/ignore_rules.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::search {

namespace fs = std::filesystem;

namespace {

// The type is checked before opening because opening a FIFO could block. An empty file yields an
// empty string, not nullopt, since only a bad input stream counts as a failure.
std::optional<std::string> read_small_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

// A missing or unreadable file becomes an empty rule set, which callers treat as having no
// opinion.
IgnoreRules read_rules(const fs::path& path) {
  auto content = read_small_file(path);
  return content ? IgnoreRules::parse(*content) : IgnoreRules{};
}

// Looks at the entry itself, whatever its type, so a ".git" that is a plain file marks a
// repository just as a folder does.
bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The ignore files of one folder on the way from the file-system root down to the walked folder.
struct FolderRules {
  fs::path dir;
  IgnoreRules ignore;
  IgnoreRules gitignore;
  IgnoreRules exclude;
  bool has_git = false;
};

FolderRules load_folder_rules(const fs::path& dir) {
  FolderRules level;
  level.dir = dir;
  level.has_git = entry_exists(dir / ".git") || entry_exists(dir / ".jj");
  level.ignore = read_rules(dir / ".ignore");
  level.gitignore = read_rules(dir / ".gitignore");
  if (level.has_git) level.exclude = read_rules(dir / ".git" / "info" / "exclude");
  return level;
}

// Rules are matched against paths relative to their own folder: /n/a/b.md under /n gives a/b.md.
// The root "/" already ends in a slash and gets no second one. The min keeps substr from throwing
// when the path is shorter than the folder.
std::string relative_text(const fs::path& path, const fs::path& dir) {
  std::string p = path.string();
  std::string d = dir.string();
  if (d.empty() || d.back() != '/') d += '/';
  return p.substr(std::min(d.size(), p.size()));
}

class Walker {
 public:
  Walker(const std::atomic<bool>& cancel, const WalkOptions& options) : cancel_(cancel) {
    if (options.global_git_ignore) global_ = read_rules(*options.global_git_ignore);
  }

  // Rules above the walked folder apply too, so its ancestors are loaded first. Trailing slashes
  // are trimmed because the parent of "/home/a/notes/" is "/home/a/notes", which would load the
  // walked folder twice.
  Status walk(const fs::path& root) {
    fs::path trimmed = root;
    while (!trimmed.has_filename() && trimmed != trimmed.root_path()) trimmed = trimmed.parent_path();
    fs::path above = trimmed.parent_path();
    std::vector<fs::path> ancestors;
    for (fs::path p = above; !p.empty(); p = p.parent_path()) {
      ancestors.push_back(p);
      // The root is its own parent, so without this break the loop would never end.
      if (p == p.parent_path()) break;
    }
    // Gathered from the inside out, pushed from the outside in: /, /home, /home/a. The matching
    // depends on the nearest folder being last.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) push(*it);
    return walk_folder(root);
  }

  std::vector<fs::path> take_files() { return std::move(files_); }

 private:
  // The counter follows the pushed levels that hold a repository, so whether an entry is inside
  // one is known without scanning the stack. Pushes and pops must stay paired.
  void push(const fs::path& dir) {
    levels_.push_back(load_folder_rules(dir));
    git_levels_ += levels_.back().has_git ? 1 : 0;
  }
  void pop() {
    git_levels_ -= levels_.back().has_git ? 1 : 0;
    levels_.pop_back();
  }

  // ".ignore" rules win over the git rules; git rules count only inside a repository and stop at its
  // top folder; the global file is asked last, relative to the nearest repository's top folder.
  bool ignored(const fs::path& path, bool is_dir) const {
    bool in_repository = git_levels_ > 0;
    IgnoreMatch from_ignore = IgnoreMatch::kNone;
    IgnoreMatch from_gitignore = IgnoreMatch::kNone;
    IgnoreMatch from_exclude = IgnoreMatch::kNone;
    const fs::path* repository_top = nullptr;
    // The nearest folder is asked first and the first match of each kind stands. With ignore files
    // in /r and /r/sub, the file /r/sub/x.log is put to the inner rules as x.log, and to the outer
    // ones as sub/x.log only if the inner ones do not match.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
      const bool asks_ignore = from_ignore == IgnoreMatch::kNone && !it->ignore.empty();
      const bool asks_git = in_repository && repository_top == nullptr &&
                            ((from_gitignore == IgnoreMatch::kNone && !it->gitignore.empty()) ||
                             (from_exclude == IgnoreMatch::kNone && !it->exclude.empty()));
      // Most folders have no ignore file: the relative path is made only for rules to ask.
      if (asks_ignore || asks_git) {
        const std::string rel = relative_text(path, it->dir);
        if (from_ignore == IgnoreMatch::kNone) from_ignore = it->ignore.match(rel, is_dir);
        if (in_repository && repository_top == nullptr) {
          if (from_gitignore == IgnoreMatch::kNone) from_gitignore = it->gitignore.match(rel, is_dir);
          if (from_exclude == IgnoreMatch::kNone) from_exclude = it->exclude.match(rel, is_dir);
        }
      }
      // Set after this level was asked, so the repository's top folder still contributes its own
      // git rules while folders above it do not. The loop goes on because ".ignore" rules reach
      // past the repository.
      if (it->has_git && repository_top == nullptr) repository_top = &it->dir;
    }
    // Any match other than kNone ends the chain, so a rule that keeps an entry also stops the
    // weaker sources from ignoring it.
    IgnoreMatch decided = from_ignore;
    if (decided == IgnoreMatch::kNone) decided = from_gitignore;
    if (decided == IgnoreMatch::kNone) decided = from_exclude;
    if (decided == IgnoreMatch::kNone && repository_top != nullptr && !global_.empty()) {
      decided = global_.match(relative_text(path, *repository_top), is_dir);
    }
    return decided == IgnoreMatch::kIgnore;
  }

  // The pop comes before the status is returned, so the stack is balanced after a cancelled walk
  // as well.
  Status walk_folder(const fs::path& dir) {
    push(dir);
    Status status = walk_entries(dir);
    pop();
    return status;
  }

  Status walk_entries(const fs::path& dir) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return {};  // an unreadable folder is passed over
    struct Closer {
      DIR* d;
      ~Closer() { ::closedir(d); }
    } closer{handle};
    int fd = ::dirfd(handle);
    while (dirent* entry = ::readdir(handle)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (Status s = search_cancelled_error(cancel_); !s) return s;
      // Hidden entries go before any rule is asked, so no ignore rule can bring them back. This
      // also keeps the walk out of ".git".
      if (name.front() == '.') continue;
      // A path that is not UTF-8 has no Path key, and one such file must not fail every search.
      if (!text::is_valid_utf8(name)) continue;
      // The listing's own type spares a look-up per entry; only a file system that does not fill it
      // in needs one.
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Whatever is neither a folder nor a regular file is labelled DT_LNK merely so that the
        // next test drops it.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      // Symbolic links are dropped here, so a link to a parent folder cannot send the recursion
      // round in a loop.
      if (type != DT_DIR && type != DT_REG) continue;
      fs::path path = dir / name;
      if (type == DT_DIR) {
        // An ignored folder is not entered, so rules inside it are never read and cannot restore a
        // file below it.
        if (ignored(path, true)) continue;
        if (Status s = walk_folder(path); !s) return s;
      } else {
        if (!ignored(path, false)) files_.push_back(std::move(path));
      }
    }
    return {};
  }

  // Held by reference: the flag must outlive the walker, and another thread may set it during the
  // walk.
  const std::atomic<bool>& cancel_;
  IgnoreRules global_;
  std::vector<FolderRules> levels_;
  int git_levels_ = 0;
  std::vector<fs::path> files_;
};

// core.excludesFile of one git configuration file, when it sets it.
std::optional<std::string> excludes_file_setting(const fs::path& config) {
  auto content = read_small_file(config);
  if (!content) return std::nullopt;
  std::optional<std::string> value;
  bool in_core = false;
  std::istringstream lines(*content);
  for (std::string line; std::getline(lines, line);) {
    std::string_view text = text::trim(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    if (text.front() == '[') {
      std::size_t close = text.find(']');
      // "[core]" has its bracket at 5, so four characters from 1 are taken. A header without a
      // closing bracket gives an empty name, which switches the core section off.
      std::string section(text::trim(text.substr(1, close == std::string_view::npos ? 0 : close - 1)));
      for (char& c : section) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      in_core = section == "core";
      continue;
    }
    if (!in_core) continue;
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(text::trim(text.substr(0, eq)));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key != "excludesfile") continue;
    std::string_view v = text::trim(text.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // No early return: a later setting in the same file replaces an earlier one.
    value = std::string(v);
  }
  return value;
}

}  // namespace

std::optional<fs::path> global_git_ignore_file(const fs::path& home, const std::string& xdg_config_home) {
  fs::path xdg = xdg_config_home.empty() ? home / ".config" : fs::path(xdg_config_home);
  std::optional<std::string> setting;
  for (const fs::path& config : {xdg / "git" / "config", home / ".gitconfig"}) {
    if (auto value = excludes_file_setting(config)) setting = std::move(value);
  }
  // A setting that is present but empty falls through to the default location. "~/ignore" becomes
  // the home folder plus "ignore"; other values are used as written.
  if (setting && !setting->empty()) {
    if (setting->starts_with("~/")) return home / setting->substr(2);
    return fs::path(*setting);
  }
  return xdg / "git" / "ignore";
}

Result<std::vector<fs::path>> walk_search_root(const SearchScope& scope, const std::atomic<bool>& cancel,
                                               const WalkOptions& options) {
  std::vector<fs::path> out;
  if (scope.notes_root) {
    if (Status s = search_cancelled_error(cancel); !s) return fail(s.error());
    Walker walker(cancel, options);
    if (Status s = walker.walk(*scope.notes_root); !s) return fail(s.error());
    out = walker.take_files();
  }
  // Local files are appended even without a notes folder, with no ignore rules, existence check or
  // removal of duplicates.
  out.insert(out.end(), scope.local_files.begin(), scope.local_files.end());
  return out;
}

Result<std::vector<fs::path>> walk_search_root(const SearchScope& scope, const std::atomic<bool>& cancel) {
  WalkOptions options;
  if (scope.notes_root) {
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Without HOME no global file is looked for, even when XDG_CONFIG_HOME is set.
    if (home != nullptr && *home != '\0') options.global_git_ignore = global_git_ignore_file(home, xdg ? xdg : "");
  }
  return walk_search_root(scope, cancel, options);
}

}  // namespace tw::search
