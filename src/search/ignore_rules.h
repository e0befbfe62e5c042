// The patterns of one ignore file (".ignore", ".gitignore", git's exclude files), matched the way git
// matches them: letter case exact, "!" re-includes, a trailing "/" is for folders only, a pattern
// with an inner or leading "/" is anchored to the file's folder, "**" spans folders.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace tw::search {

// A path glob (see `glob_matches_path`) read once and matched in time linear in the path.
class CompiledGlob {
 public:
  explicit CompiledGlob(std::string_view glob = {});
  bool matches(std::string_view path) const;

 private:
  struct Step {
    enum Kind : unsigned char { kByte, kClass, kStar, kFolders, kRest };
    Kind kind;
    unsigned char byte = 0;
    std::bitset<256> set;  // kClass: the bytes it takes ("?" takes all but "/")
  };
  std::vector<Step> steps_;
};

enum class IgnoreMatch { kNone, kIgnore, kWhitelist };

class IgnoreRules {
 public:
  IgnoreRules() = default;
  // One pattern a line; blank lines and "#" comments skipped.
  static IgnoreRules parse(std::string_view content);

  // The last pattern that matches `relative_path` ("/"-separated, relative to the file's folder) decides.
  IgnoreMatch match(std::string_view relative_path, bool is_dir) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    CompiledGlob glob;  // matched against the whole relative path
    bool negated = false;
    bool dir_only = false;
  };
  std::vector<Rule> rules_;
};

// Git's path glob: "*" and "?" never match "/", "[...]" classes (with "!" or "^" negation, ranges and
// [:name:] classes), "\" escapes; "**/" at the start or "/**/" inside match any number of folders and a
// trailing "/**" everything below.
bool glob_matches_path(std::string_view glob, std::string_view path);

}  // namespace tw::search
