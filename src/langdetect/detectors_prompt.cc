// The prompt detector: thirteen weighted signals of text written as instructions for a language model.
#include <algorithm>
#include <array>

#include "langdetect/custom_detectors.h"
#include "langdetect/text.h"

namespace tw::langdetect {
namespace {

// Indices into kSources, in the same order as its entries; kPromptCount gives the array its size
// and must stay last.
enum PromptPattern : std::size_t {
  kPersona,
  kRoleLabel,
  kChatToken,
  kPlaceholder,
  kSectionLabel,
  kOutputFormat,
  kNumberedStep,
  kConstraint,
  kExampleLabel,
  kInputOutputLabel,
  kImperative,
  kIndentedKey,
  kIndentedListKey,
  kPromptCount,
};

constexpr std::array<std::string_view, kPromptCount> kSources = {
    R"~((?mi)^(You\s+are\s+(a|an)\s+|Act\s+as\s+(a|an)?\s*|You'?\s*re\s+(a|an)\s+|Pretend\s+you\s+are|Imagine\s+you\s+are|I\s+want\s+you\s+to\s+(act\s+as|be|become)))~",
    R"~((?mi)^\s*(System|User|Assistant|Human|AI)\s*:)~",
    R"~(<\|(system|user|assistant|im_start|im_end)\|>)~",
    R"~(\{\{[a-zA-Z_]\w*\}\})~",
    R"~((?mi)^(Context|Instructions|Rules|Constraints|Guidelines|Requirements|Examples?|Background|Objective|Goal|Task|Persona|Tone|Style|Format)\s*:)~",
    R"~((?mi)(Respond\s+in|Format\s+(as|the\s+output)|Output\s+(as|in|format)|Return\s+(as|in)|in\s+JSON\b|in\s+(?:markdown|yaml|XML|CSV|plain\s+text)\b|as\s+(?:a\s+)?(?:JSON|markdown|yaml|XML|CSV|plain\s+text|numbered\s+list|bullet)\b))~",
    R"~((?m)^\s*\d+\.\s+\S)~",
    R"~((?mi)(Do\s+not|Don'?\s*t|Never|Always|Make\s+sure|Ensure|You\s+must|You\s+should|Be\s+sure\s+to|Remember\s+to))~",
    R"~((?mi)^(Example|Sample)\s*\d*\s*:)~",
    R"~((?mi)^(Input|Output|Expected\s+(?:output|result))\s*:)~",
    R"~((?mi)^(Write|Generate|Create|Summarize|Translate|Explain|Analyze|Review|Design|Implement|Rewrite|Describe|List|Provide|Convert|Extract|Classify|Evaluate|Compose|Draft|Outline)\s+(a|an|the|\w+))~",
    R"~((?m)^  [a-z_]\w*:\s+\S)~",
    R"~((?m)^\s+- [a-z_]\w*:\s+)~",
};

// The number of leading bytes in which an imperative verb counts, so that a verb opening a line
// far down in a long text adds nothing.
constexpr std::size_t kHeadBytes = 300;

const Regex& pattern(PromptPattern which) {
  static const auto compiled = compile_detector_patterns("prompt", kSources);
  return *compiled[which];
}

}  // namespace

void detail::add_prompt_pattern_sources(std::vector<std::string>& out) {
  out.insert(out.end(), kSources.begin(), kSources.end());
}

// Adds up the signals and accepts at 4. A persona line or a chat token (5) reaches that alone,
// whereas a constraint word (1) or an output format (2) needs others beside it. The indented-key
// deductions at the end can undo a pass: a persona line with three indented keys ends at 5 - 3 =
// 2.
bool looks_like_prompt(std::string_view text, bool) {
  // The length check also makes the front() calls below valid, since an empty text returns here.
  if (text.size() < 40) return false;
  if (text.front() == '<' || text.front() == '[' || text.front() == '{') return false;
  const Subject subject = Subject::of(text);
  auto has = [&](PromptPattern which) { return pattern(which).is_match(subject); };
  // The limit stops the count early. Each caller passes a limit at least as high as the largest
  // number it compares with, so the capped count still selects the right tier.
  auto count = [&](PromptPattern which, std::size_t limit) { return count_up_to(pattern(which), subject, limit); };

  int score = 0;
  if (has(kPersona)) score += 5;
  const std::size_t roles = count(kRoleLabel, 4);
  score += roles >= 2 ? 4 : roles == 1 ? 2 : 0;
  if (has(kChatToken)) score += 5;
  const std::size_t placeholders = count(kPlaceholder, 3);
  score += placeholders >= 2 ? 3 : placeholders == 1 ? 1 : 0;
  const std::size_t sections = count(kSectionLabel, 4);
  score += sections >= 2 ? 3 : sections == 1 ? 1 : 0;
  if (has(kOutputFormat)) score += 2;
  const std::size_t steps = count(kNumberedStep, 5);
  // Three numbered lines count by themselves; one or two count when a section label such as
  // "Rules:" is present too.
  if (steps >= 3 || (steps >= 1 && sections >= 1)) score += 2;
  if (has(kConstraint)) score += 1;
  if (has(kExampleLabel)) score += 2;
  if (count(kInputOutputLabel, 3) >= 2) score += 2;

  std::size_t head_end = std::min(text.size(), kHeadBytes);
  // Moves the cut back while it would fall on a UTF-8 continuation byte (10xxxxxx), so the head
  // never ends inside a character. With a three-byte character at bytes 299 to 301, the cut goes
  // from 300 to 299. A text of at most 300 bytes is taken whole and skips the loop.
  while (head_end > 0 && head_end < text.size() && (static_cast<unsigned char>(text[head_end]) & 0xC0) == 0x80) {
    --head_end;
  }
  if (pattern(kImperative).is_match(subject.part(text.substr(0, head_end)))) score += 2;
  // Repeated lower-case keys, indented by two spaces or as list items, point to structured data
  // such as YAML. Both deductions can apply, 6 in all, and score is signed because it may drop
  // below zero.
  if (count(kIndentedKey, 4) >= 3) score -= 3;
  if (count(kIndentedListKey, 3) >= 2) score -= 3;
  return score >= 4;
}

}  // namespace tw::langdetect
