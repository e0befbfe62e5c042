// The sixteen custom detectors and the helpers they share. Each detector is a DetectorFn: a pure
// decision over one detection text, its patterns compiled once on first use.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "langdetect/catalogue.h"
#include "langdetect/regex.h"

namespace tw::langdetect {

// Data formats.
bool looks_like_jsonl(std::string_view text, bool truncated);
bool looks_like_json(std::string_view text, bool truncated);
bool looks_like_dockerfile(std::string_view text, bool truncated);
bool looks_like_csv(std::string_view text, bool truncated);
// Markup and templates.
bool looks_like_php(std::string_view text, bool truncated);
bool looks_like_svelte(std::string_view text, bool truncated);
bool looks_like_vue(std::string_view text, bool truncated);
bool looks_like_html(std::string_view text, bool truncated);
bool looks_like_xml(std::string_view text, bool truncated);
// Late detectors.
bool looks_like_markdown(std::string_view text, bool truncated);
bool looks_like_scss(std::string_view text, bool truncated);
bool looks_like_sass(std::string_view text, bool truncated);
bool looks_like_toml(std::string_view text, bool truncated);
bool looks_like_yaml(std::string_view text, bool truncated);
bool looks_like_sql(std::string_view text, bool truncated);
bool looks_like_prompt(std::string_view text, bool truncated);

// Whether a text has the outline of one JSON object or array, or of several written one after another.
bool scan_json_shape(std::string_view text);

// The number of `html_tag_patterns` (one per common element name) that match the text.
std::size_t count_tag_hits(std::string_view text);

// Line filters: views into the text, in text order.
std::vector<std::string_view> nonblank_lines(std::string_view text);
std::vector<std::string_view> nonblank_lines_skip_hash(std::string_view text);
std::vector<std::string_view> list_lines_skip_hash(std::span<const std::string_view> lines);
// Stops after `limit` lines.
std::vector<std::string_view> nonblank_lines_skip_c_comments(std::string_view text, std::size_t limit);
// Untrimmed (indentation kept), trailing carriage returns removed.
std::vector<std::string_view> nonblank_lines_skip_slash_hash(std::string_view text);
std::vector<std::string_view> list_lines_skip_sql_comments(std::span<const std::string_view> lines);

// How many lines the pattern matches, each line tested as a text of its own. `whole` is the text the
// lines come from (it decides the engine).
std::size_t count_matching_lines(std::span<const std::string_view> lines, const Regex& pattern, const Subject& whole);

// The line without its double quotes and without what stands between each pair of them.
std::string strip_quoted(std::string_view line);

// Successive non-overlapping matches, stopping at `limit`.
std::size_t count_up_to(const Regex& pattern, const Subject& subject, std::size_t limit);

// A detector's patterns, compiled together the first time the detector needs them.
std::vector<std::unique_ptr<Regex>> compile_detector_patterns(std::string_view id,
                                                              std::span<const std::string_view> sources);

// A detector's pattern with the weight it adds when it matches.
struct WeightedSource {
  std::string_view source;
  int weight;
};

// Compiled weighted patterns, in the order of their sources, asked together in one scan.
struct WeightedList {
  std::vector<std::unique_ptr<Regex>> patterns;
  std::vector<int> weights;
  std::unique_ptr<RegexSet> set;
  // The sum of the weights of the patterns that match anywhere in the subject, each counted once.
  int sum(const Subject& subject) const;
};
WeightedList compile_weighted(std::string_view id, std::span<const WeightedSource> sources);

// Every pattern source of every detector (for tests that compile them all in both engines).
std::vector<std::string> detector_pattern_sources();

namespace detail {
// Each group of detectors appends its sources.
void add_data_pattern_sources(std::vector<std::string>& out);
void add_markup_pattern_sources(std::vector<std::string>& out);
void add_markdown_pattern_sources(std::vector<std::string>& out);
void add_stylesheet_pattern_sources(std::vector<std::string>& out);
void add_config_pattern_sources(std::vector<std::string>& out);
void add_sql_pattern_sources(std::vector<std::string>& out);
void add_prompt_pattern_sources(std::vector<std::string>& out);
}  // namespace detail

}  // namespace tw::langdetect
