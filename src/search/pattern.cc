#include "search/pattern.h"

namespace tw::search {

std::string escape_literal_term(std::string_view term) {
  static constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$";
  std::string out;
  out.reserve(term.size() * 2);
  for (char c : term) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Result<std::unique_ptr<RE2>> compile_search_pattern(std::string_view pattern, bool case_sensitive, bool whole_word) {
  std::string source = whole_word ? "\\b(?:" + std::string(pattern) + ")\\b" : std::string(pattern);
  RE2::Options options;
  options.set_case_sensitive(case_sensitive);
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(source, options);
  if (!re->ok()) return fail(re->error());
  return re;
}

}  // namespace tw::search
