/*
 * Finds a title or label for HTML, other markup and Markdown. HTML tries its title patterns in
 * order and then shares markup_tag_name() with general markup, which joins a tag and attribute
 * values. Markdown is read line by line: a front-matter title wins at once, then a front-matter
 * name, then the first useful heading. If none is found, special_document() looks for the wording
 * of well-known project documents.
 */
#include "langnaming/markup.h"

#include <algorithm>
#include <array>

#include "langnaming/shared.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Tried in this order, so a title beats a heading and descriptions come last. The text may not
// contain "<", so a heading with nested tags does not match.
constexpr std::array<std::string_view, 6> kHtmlPatterns = {
    R"((?is)<title[^>]*>\s*([^<]{1,80})\s*</title>)",
    R"((?is)<h1[^>]*>\s*([^<]{1,80})\s*</h1>)",
    R"((?i)<meta\s+property\s*=\s*["']og:title["']\s+content\s*=\s*["']([^"']{1,80})["'])",
    R"((?i)<meta\s+name\s*=\s*["']twitter:title["']\s+content\s*=\s*["']([^"']{1,80})["'])",
    R"((?i)<meta\s+name\s*=\s*["']description["']\s+content\s*=\s*["']([^"']{1,80})["'])",
    R"((?i)<meta\s+property\s*=\s*["']og:description["']\s+content\s*=\s*["']([^"']{1,80})["'])",
};
constexpr std::string_view kTag = R"(<([a-zA-Z][a-zA-Z0-9\-:_]*))";
constexpr std::string_view kAttribute = R"((?:id|name|class|title)\s*=\s*["']([^"']{1,40})["'])";
constexpr std::string_view kInlineTag = R"(<[^>]+>)";
constexpr std::string_view kLink = R"(\[([^\]]*)\]\([^)]*\))";
constexpr std::string_view kAttributeBlock = R"(\s*\{[^}]*\})";
// Anchored at both ends: "v1.2.0" and "2.0-beta1" match, but "Version 2" does not and can still
// serve as a name.
constexpr std::string_view kVersionHeading =
    R"(^v?\d+(?:\.\d+)*(?:[-.]?(?:alpha|beta|rc|dev|snapshot|pre|post|RELEASE|FINAL|GA)\d*)?$)";

constexpr std::array<std::string_view, 12> kAllPatterns = {
    kHtmlPatterns[0], kHtmlPatterns[1], kHtmlPatterns[2], kHtmlPatterns[3], kHtmlPatterns[4], kHtmlPatterns[5],
    kTag,             kAttribute,       kInlineTag,       kLink,            kAttributeBlock,  kVersionHeading,
};

constexpr std::array<std::string_view, 4> kSkippedTags = {"meta", "link", "script", "style"};
// Skipped tags count towards these eight, so a long run of meta and link tags can leave the name
// without a tag.
constexpr std::size_t kTagMatches = 8;
constexpr std::size_t kAttributeMatches = 2;
constexpr std::size_t kSpecialDocumentBytes = 2'000;

// Changes A to Z only, whatever the locale, and leaves bytes of multi-byte characters as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A front-matter value: trimmed, then its surrounding double quotes, then apostrophes, then trimmed.
std::string front_matter_value(std::string_view rest) {
  // Double quotes go first, so "'Notes'" loses both kinds, while '"Notes"' keeps its double
  // quotes.
  std::string_view value = text::trim(rest);
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  while (!value.empty() && value.front() == '\'') value.remove_prefix(1);
  while (!value.empty() && value.back() == '\'') value.remove_suffix(1);
  return std::string(text::trim(value));
}

std::string remove_matches(std::string_view pattern, std::string_view text) {
  return replace_matches(pattern, text, [](std::string_view) { return std::string(); });
}

// Heading text without tags, link targets, backticks and trailing attribute blocks.
std::string clean_heading(std::string_view heading) {
  // "[Setup](a.md) `cli` {#setup}" becomes "Setup `cli` {#setup}", then loses its backticks and
  // the block, leaving "Setup cli".
  std::string text = remove_matches(kInlineTag, heading);
  text = replace_matches(kLink, text, [](std::string_view link_text) { return std::string(link_text); });
  text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
  text = std::string(text::trim(text));
  text = remove_matches(kAttributeBlock, text);
  return std::string(text::trim(text));
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return contains(text, part); });
}

// The tests run in order and the first hit wins. They are substring tests on lowercase text, so
// the words sought must be lowercase too.
std::optional<std::string> special_document(std::string_view content) {
  const std::string lower = text::to_lower(content);
  // Steps back to the start of a UTF-8 character so that none is split: if a two-byte character
  // fills bytes 1999 and 2000, the cut moves from 2000 to 1999.
  std::size_t cut = std::min(lower.size(), kSpecialDocumentBytes);
  while (cut > 0 && cut < lower.size() && is_continuation_byte(lower[cut])) --cut;
  const std::string_view head = std::string_view(lower).substr(0, cut);
  if (contains(head, "changelog")) return "changelog";
  // Bracketed version headings alone prove little, so a change section or a link has to be present
  // as well.
  if (contains(head, "## [") && contains_any(head, {"### added", "### changed", "### fixed"})) return "changelog";
  if (contains(head, "## [") && contains(head, "](http")) return "changelog";
  if (contains(head, "contributing") && contains_any(head, {"pull request", "issue", "fork"})) {
    return "contributing-guide";
  }
  // The shortened word covers both "vulnerability" and "vulnerabilities".
  if (contains(head, "security") && contains(head, "vulnerabilit")) return "security-policy";
  if (contains_any(head, {"code of conduct", "contributor covenant"})) return "code-of-conduct";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> name_html(std::string_view content) {
  for (std::string_view pattern : kHtmlPatterns) {
    if (const auto captured = first_capture(pattern, content)) {
      const std::string_view name = text::trim(*captured);
      // The capture can be blank, as in a title holding one space; the next pattern then gets its
      // turn.
      if (!name.empty()) return std::string(name);
    }
  }
  return markup_tag_name(content);
}

std::optional<std::string> markup_tag_name(std::string_view content) {
  // Without both patterns there is no name at all, rather than one built from half of its parts.
  if (compiled_pattern(kTag) == nullptr || compiled_pattern(kAttribute) == nullptr) return std::nullopt;
  const std::string_view text = text::trim(content);
  std::string name;
  bool tagged = false;
  for_each_match(kTag, text, kTagMatches, [&](std::string_view, std::optional<std::string_view> tag) {
    if (tagged || !tag) return;
    const std::string lower = ascii_lower(*tag);
    if (std::find(kSkippedTags.begin(), kSkippedTags.end(), lower) != kSkippedTags.end()) return;
    // Compared in lowercase but stored as written, so the tag keeps its case in the name.
    name = std::string(*tag);
    tagged = true;
  });
  // Values come from the whole text, not just the chosen tag. <form id="login" class="wide"> gives
  // "form-login-wide"; with no usable tag, the values stand alone.
  for_each_match(kAttribute, text, kAttributeMatches, [&](std::string_view, std::optional<std::string_view> value) {
    if (!value) return;
    const std::string_view trimmed = text::trim(*value);
    if (trimmed.empty()) return;
    if (!name.empty()) name += '-';
    name.append(trimmed);
  });
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> name_markup(std::string_view content) { return markup_tag_name(content); }

std::optional<std::string> name_markdown(std::string_view content) {
  bool in_front_matter = false;
  bool front_matter_closed = false;
  std::optional<std::string> front_matter_name;
  bool first = true;
  for (std::string_view raw : text::split_lines(content)) {
    const std::string_view line = text::trim(raw);
    // Only the very first line can open front matter; a later "---" is an ordinary line.
    const bool opening = first && line == "---";
    first = false;
    if (opening) {
      in_front_matter = true;
      continue;
    }
    if (in_front_matter) {
      if (line == "---" || line == "...") {
        in_front_matter = false;
        front_matter_closed = true;
      } else if (line.starts_with("title:")) {
        std::string value = front_matter_value(line.substr(6));
        // Returned before the block is closed, so a title beats a name even when the name comes
        // first.
        if (!value.empty()) return value;
      } else if (line.starts_with("name:")) {
        std::string value = front_matter_value(line.substr(5));
        // Only remembered, since a title may still follow; of several names the first non-empty
        // one stays.
        if (!value.empty() && !front_matter_name) front_matter_name = std::move(value);
      }
      continue;
    }
    // On the first line after the block the name is returned before any heading is looked at. A
    // text that ends with its front matter gets it after the loop.
    if (front_matter_closed && front_matter_name) return front_matter_name;
    front_matter_closed = false;
    if (!line.starts_with('#')) continue;
    // A line of "#" alone gives an empty heading. The level is ignored and no space is needed
    // after the marks.
    const std::string_view heading = text::trim(line.substr(line.find_first_not_of('#') == std::string_view::npos
                                                                       ? line.size()
                                                                       : line.find_first_not_of('#')));
    if (heading.empty()) continue;
    const std::string lower = text::to_lower(heading);
    if (lower.starts_with("copyright") || lower.starts_with("license") || lower.starts_with("all rights reserved")) {
      continue;
    }
    std::string cleaned = clean_heading(heading);
    // Tested after cleaning, so a linked version such as "[1.2.0](notes.md)" is recognised and
    // passed over too.
    if (cleaned.empty() || pattern_found(kVersionHeading, cleaned)) continue;
    return cleaned;
  }
  if (front_matter_name) return front_matter_name;
  return special_document(content);
}

std::span<const std::string_view> markup_patterns() { return kAllPatterns; }

}  // namespace tw::langnaming
