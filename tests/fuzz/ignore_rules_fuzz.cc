// Any ignore file and path: matching never crashes, and a path written as a glob with every character
// escaped matches exactly that path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "search/ignore_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is a path, the rest an ignore file.
  auto newline = input.find('\n');
  std::string_view path = input.substr(0, newline);
  std::string_view content = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto rules = tw::search::IgnoreRules::parse(content);
  (void)rules.match(path, false);
  (void)rules.match(path, true);

  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string_view::npos)
    return 0;
  std::string escaped;
  for (char c : path) {
    if (c != '/') escaped += '\\';
    escaped += c;
  }
  if (!tw::search::glob_matches_path(escaped, path)) __builtin_trap();
  return 0;
}
