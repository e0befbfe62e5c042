/*
 * Names plain text by trying three readings in a fixed order: e-mail, prompt, then keywords.
 * name_prose_with_kind splits the text into lines, and is_email and is_prompt decide whether a
 * reading applies before email_name or prompt_name looks for a name. A reading that applies but
 * gives no name falls through to the next one. The patterns run through the shared regex helpers,
 * and the raw names are not yet slugs.
 */
#include "langnaming/prose.h"

#include <array>
#include <vector>

#include "langnaming/keywords.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::langnaming {
namespace {

// Without the multiline flag, ^ matches only at the start of the text searched. The anchored
// patterns are therefore given one trimmed line at a time; kListItem sets (?m) because it runs
// over the whole text.
constexpr std::string_view kEmailHeader = R"((?i)^(Subject|From|To|Date|CC|BCC)\s*:)";
constexpr std::string_view kGreeting = R"((?i)^(Dear|Hi|Hello|Hey)\s+[A-Za-z])";
constexpr std::string_view kSignOff =
    R"((?i)^(Best\b|Regards|Thanks|Sincerely|Cheers|Kind regards|Best regards|Thank you|Warm regards|Many thanks))";
constexpr std::string_view kEmailPhrase =
    R"((?i)(let\s+me\s+know|please\s+(?:advise|let\s+me\s+know|confirm|reply)|looking\s+forward|feel\s+free\s+to|do\s+not\s+hesitate|any\s+questions\b))";
constexpr std::string_view kSubjectLine = R"((?i)^Subject\s*:\s*(.*)$)";
constexpr std::string_view kReplyPrefix = R"((?i)^(Re|Fwd|FW|Fw|RE)\s*:\s*)";
constexpr std::string_view kBracketTag = R"(^\[.*?\]\s*)";
constexpr std::string_view kRoleOpening = R"((?i)^(You are|Act as|System\s*:|User\s*:|Assistant\s*:))";
constexpr std::string_view kImperativeVerb =
    R"((?i)\b(Write|Generate|Create|Summarize|Translate|Compare|Explain|Analyze|Review|Design|Build|Implement)\b)";
constexpr std::string_view kTemplatePlaceholder = R"(\{\{?\w+\}?\})";
constexpr std::string_view kOutputFormat = R"((?i)(Respond in|Format as|Output as|in JSON|in markdown|in yaml))";
constexpr std::string_view kListItem = R"((?m)^\s*(\d+\.|[-*])\s+\S)";
constexpr std::string_view kYouAreRole = R"((?i)^You are (?:a |an )?(.+))";
constexpr std::string_view kActAsRole = R"((?i)^Act as (?:a |an )?(.+))";
constexpr std::string_view kCreationTask = R"((?i)\b(Write|Create|Generate)\s+(?:a |an |the )?(.+))";
constexpr std::string_view kAnalysisTask =
    R"((?i)\b(Translate|Summarize|Compare|Explain|Analyze|Review)\s+(?:the |this |a |an )?(.+))";

constexpr std::array<std::string_view, 16> kPatterns = {
    kEmailHeader, kGreeting,     kSignOff,        kEmailPhrase,         kSubjectLine,  kReplyPrefix,
    kBracketTag,  kRoleOpening,  kImperativeVerb, kTemplatePlaceholder, kOutputFormat, kListItem,
    kYouAreRole,  kActAsRole,    kCreationTask,   kAnalysisTask,
};

// How far each search looks: lines for headers and subject, for the greeting and for the task,
// then bytes for a body line used as a name and for the imperative verb.
constexpr std::size_t kHeaderLines = 15;
constexpr std::size_t kGreetingLines = 3;
constexpr std::size_t kTaskLines = 10;
constexpr std::size_t kBodyLineBytes = 80;
constexpr std::size_t kVerbWindowBytes = 200;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `limit` bytes, moved back so that no character is split.
std::string_view cut_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && is_continuation_byte(text[cut])) --cut;
  return text.substr(0, cut);
}

// Removes the pattern's match (it is anchored at the start), trims, and repeats until nothing changes.
std::string strip_repeatedly(std::string text, std::string_view pattern) {
  // Stacked prefixes need several passes, since an anchored pattern removes one at a time: "Re:
  // Fwd: Lunch" becomes "Fwd: Lunch", then "Lunch", and a third pass that changes nothing ends the
  // loop.
  while (true) {
    const std::string before = text;
    text = replace_matches(pattern, text, [](std::string_view) { return std::string(); });
    text = std::string(text::trim(text));
    if (text == before) return text;
  }
}

// Two header lines near the top are enough. With fewer, a greeting in the first three lines is
// required, together with a sign-off or a typical phrase on some line. A greeting alone is not an
// e-mail.
bool is_email(const std::vector<std::string_view>& lines) {
  std::size_t headers = 0;
  for (std::size_t i = 0; i < lines.size() && i < kHeaderLines; ++i) {
    if (pattern_found(kEmailHeader, text::trim(lines[i]))) ++headers;
  }
  if (headers >= 2) return true;
  bool greeting = false;
  for (std::size_t i = 0; i < lines.size() && i < kGreetingLines && !greeting; ++i) {
    greeting = pattern_found(kGreeting, text::trim(lines[i]));
  }
  if (!greeting) return false;
  for (std::string_view line : lines) {
    if (pattern_found(kSignOff, text::trim(line))) return true;
  }
  for (std::string_view line : lines) {
    if (pattern_found(kEmailPhrase, line)) return true;
  }
  return false;
}

// Prefers the subject and falls back to the first line that is neither blank, header nor greeting.
// A subject of just "Re:" is stripped to nothing, so the body line is used. Gives none when no
// such line exists, and the caller then tries the other readings.
std::optional<std::string> email_name(const std::vector<std::string_view>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < kHeaderLines; ++i) {
    const std::string_view line = text::trim(lines[i]);
    const auto subject = first_capture(kSubjectLine, line, 1);
    if (!subject) continue;
    std::string name(text::trim(*subject));
    if (!name.empty()) {
      // Reply prefixes go before bracket tags, so "Re: [ops] Disk full" ends as "Disk full".
      name = strip_repeatedly(std::move(name), kReplyPrefix);
      name = strip_repeatedly(std::move(name), kBracketTag);
      if (!name.empty()) return name;
    }
    break;  // only the first subject line counts
  }
  for (std::string_view raw : lines) {
    const std::string_view line = text::trim(raw);
    if (line.empty() || pattern_found(kEmailHeader, line) || pattern_found(kGreeting, line)) continue;
    return std::string(cut_bytes(line, kBodyLineBytes));
  }
  return std::nullopt;
}

// A role opening reaches the threshold of 3 alone. Other signs must combine: a verb with an output
// format gives 2 + 1 = 3, while an output format with a list gives only 2. The verb is looked for
// only near the start, where an instruction is more telling than the same word deep in a text.
bool is_prompt(std::string_view content, std::string_view first_line) {
  int points = 0;
  if (pattern_found(kRoleOpening, first_line)) points += 3;
  if (pattern_found(kImperativeVerb, cut_bytes(content, kVerbWindowBytes))) points += 2;
  if (pattern_found(kTemplatePlaceholder, content)) points += 2;
  if (pattern_found(kOutputFormat, content)) points += 1;
  if (count_matches(kListItem, content) >= 3) points += 1;
  return points >= 3;
}

// The verb as written and the first words of what it asks for, from the first line of the first
// ten that gives any.
std::optional<std::string> task_of(const std::vector<std::string_view>& lines, std::string_view pattern) {
  // Both captures come from the same line and pattern. "Please write a short poem about the sea,
  // thanks" gives the verb "write" and, after the article, four words of the object: "write short
  // poem about the". A line whose object starts with a stop character gives no words and is passed
  // over.
  for (std::size_t i = 0; i < lines.size() && i < kTaskLines; ++i) {
    const std::string_view line = text::trim(lines[i]);
    const auto verb = first_capture(pattern, line, 1);
    const auto object = first_capture(pattern, line, 2);
    if (!verb || !object) continue;
    const std::string words = first_words(text::trim(*object));
    if (!words.empty()) return std::string(*verb) + " " + words;
  }
  return std::nullopt;
}

// The role comes from the first line only, the task from the first ten. "You are a senior Python
// developer." followed by "Write a parser" gives "senior Python developer Write parser". An
// analysis task is used only when there is neither a role nor a creation task.
std::optional<std::string> prompt_name(const std::vector<std::string_view>& lines, std::string_view first_line) {
  std::optional<std::string> role;
  auto described = first_capture(kYouAreRole, first_line, 1);
  if (!described) described = first_capture(kActAsRole, first_line, 1);
  if (described) {
    std::string words = first_words(text::trim(*described));
    if (!words.empty()) role = std::move(words);
  }
  const std::optional<std::string> creation = task_of(lines, kCreationTask);
  const std::optional<std::string> analysis = task_of(lines, kAnalysisTask);
  if (role && creation) return *role + " " + *creation;
  if (role) return role;
  if (creation) return creation;
  return analysis;
}

}  // namespace

std::string first_words(std::string_view text) {
  // The stop characters apply before words are counted, so "version 2.5 notes" yields "version 2",
  // and a text that starts with a comma yields nothing.
  const std::size_t stop = text.find_first_of("\n,.;");
  if (stop != std::string_view::npos) text = text.substr(0, stop);
  std::string out;
  std::size_t words = 0;
  std::size_t pos = 0;
  while (pos < text.size() && words < 4) {
    // Looks one character ahead without moving pos: white space is skipped, anything else starts a
    // word at pos. Runs of white space thus become the single space added between words.
    std::size_t next = pos;
    if (text::is_white_space(text::next_code_point(text, next))) {
      pos = next;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size()) {
      std::size_t after = end;
      if (text::is_white_space(text::next_code_point(text, after))) break;
      end = after;
    }
    if (words > 0) out += ' ';
    out.append(text.substr(pos, end - pos));
    ++words;
    pos = end;
  }
  return out;
}

// Blank text returns no name at once. E-mail is tested before prompt, so a text that fits both
// readings is named as an e-mail if that gives a name.
NamedWithKind name_prose_with_kind(std::string_view content) {
  if (text::trim(content).empty()) return {};
  const std::vector<std::string_view> lines = text::split_lines(content);
  if (is_email(lines)) {
    if (auto name = email_name(lines)) return {std::move(name), NameKind::kEmail};
  }
  const std::string_view first_line = lines.empty() ? std::string_view() : text::trim(lines.front());
  if (is_prompt(content, first_line)) {
    if (auto name = prompt_name(lines, first_line)) return {std::move(name), NameKind::kPrompt};
  }
  return {extract_keywords(content), NameKind::kPlain};
}

std::optional<std::string> name_prose(std::string_view content) { return name_prose_with_kind(content).name; }

std::span<const std::string_view> prose_patterns() { return kPatterns; }

}  // namespace tw::langnaming
