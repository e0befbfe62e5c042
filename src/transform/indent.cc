/*
 * Settles how output is indented, either from a request's parameters or by measuring the text. The
 * resolver walks the parameters step by step and falls back to the default options as soon as one
 * is missing or of the wrong type; only the "detect" mode reads the text. Detection counts tab
 * lines against space lines and tallies by how much space indentation grows from one measured line
 * to the next.
 */
#include "transform/indent.h"

#include <map>

#include "transform/white_space.h"

namespace tw::transform {
namespace {

constexpr std::size_t kDetectLineLimit = 1'000;


bool only(std::string_view s, char c) { return s.find_first_not_of(c) == std::string_view::npos; }

// A missing, non-integer or negative size gives 2, while an explicit 0 is raised to 1 so that a
// level has some width.
uint32_t size_or_default(const Json& config) {
  auto it = config.find("indentSize");
  // Values built in code are signed even when non-negative; the request reader already refused others.
  if (it == config.end() || !it->is_number_integer() || it->get<int64_t>() < 0) return 2;
  const auto size = it->get<uint64_t>();
  return size == 0 ? 1 : static_cast<uint32_t>(size);
}

}  // namespace

IndentOptions detect_indentation(std::string_view text) {
  std::size_t tab_lines = 0;
  std::size_t space_lines = 0;
  std::map<std::size_t, std::size_t> steps;
  std::size_t previous = 0;
  bool has_base = false;

  std::size_t start = 0;
  // The <= lets an empty last line through, where start equals the text size; the break below ends
  // the loop after it.
  for (std::size_t n = 0; n < kDetectLineLimit && start <= text.size(); ++n) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    std::size_t indent_end = 0;
    while (std::size_t len = white_space_length(line.substr(indent_end))) indent_end += len;
    const std::string_view indent = line.substr(0, indent_end);
    const std::string_view content = line.substr(indent_end);

    // Comment lines are left out because their alignment often follows no indent step.
    const bool comment = content.starts_with("//") || content.starts_with("/*");
    if (!content.empty() && !comment) {
      if (indent.empty()) {
        previous = 0;
        has_base = true;
      } else if (only(indent, '\t')) {
        ++tab_lines;
        // After tabs or mixed white space there is no depth in spaces to compare with, so the next
        // space line only sets a new base.
        has_base = false;
      } else if (indent == " ") {
        // one space is too ambiguous to count either way
      } else if (only(indent, ' ')) {
        ++space_lines;
        // Only growth counts as a step. Indents 0, 4, 8, 4, 6 record 4 twice and 2 once, so the
        // result is 4.
        if (has_base && indent.size() > previous) ++steps[indent.size() - previous];
        // Also updated when the indent shrinks, so the next growth is measured from the shallower
        // line.
        previous = indent.size();
        has_base = true;
      } else {
        has_base = false;
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  // A tie goes to tabs.
  if (tab_lines > 0 && tab_lines >= space_lines) return {true, 1};
  std::size_t best_step = 2;
  std::size_t best_count = 0;
  // The map runs from the smallest step up and the comparison is strict, so of equally frequent
  // steps the smallest wins.
  for (const auto& [step, count] : steps) {
    if (count > best_count) best_step = step, best_count = count;
  }
  return {false, static_cast<uint32_t>(best_step)};
}

IndentOptions resolve_indent_options(const Json* params, std::string_view text) {
  if (!params || !params->is_object()) return {};
  auto config = params->find("indentConfig");
  if (config == params->end() || !config->is_object()) return {};
  auto mode = config->find("indentMode");
  if (mode == config->end() || !mode->is_string()) return {};
  const auto& name = mode->get_ref<const std::string&>();
  if (name == "tab") return {true, size_or_default(*config)};
  if (name == "spaces") return {false, size_or_default(*config)};
  if (name == "detect") return detect_indentation(text);
  return {};
}

}  // namespace tw::transform
