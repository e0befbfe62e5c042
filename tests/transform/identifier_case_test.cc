/*
 * Checks identifier conversion at two levels: the function that turns one text into a given style,
 * and the transformations that apply a style to a whole document and report the outcome. The
 * second level adds what the function alone cannot show, namely the handling of separate lines and
 * the message for unchanged text. Text outside ASCII is written as UTF-8 byte escapes, and sponge
 * case is covered by the same table.
 */
#include <gtest/gtest.h>

#include <string>

#include "outcome_text.h"
#include "transform/text_rules.h"

namespace tw::transform {
namespace {

using testing::check_cases;

// Greek capitals sigma omicron phi omicron sigma, and the word capitalised with a final sigma.
const std::string kSophosCapitals = "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3";
// The two small sigmas differ: this word ends in the final form CF 82, while the form used inside
// a word is CF 83.
const std::string kSophosTitle = "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82";

TEST(ConvertIdentifierCase, SplitsAtSeparatorsAndCaseChanges) {
  struct Row {
    const char* text;
    IdentifierCase style;
    std::string expected;
  };
  // In a run of capitals before a small letter, the last capital opens the next word, so
  // parseXMLDocument splits into parse, XML and Document. Digits stay with the letters before
  // them, as in item2, but a 2 between spaces is a word of its own. Text made only of separators
  // has no words and gives an empty result.
  const Row rows[] = {
      {"fooBar", IdentifierCase::Snake, "foo_bar"},
      {"parseXMLDocument", IdentifierCase::Snake, "parse_xml_document"},
      {"item2Count", IdentifierCase::Snake, "item2_count"},
      {"abc123Def", IdentifierCase::Kebab, "abc123-def"},
      {"  version 2 beta ", IdentifierCase::Camel, "version2Beta"},
      {"user-id", IdentifierCase::Camel, "userId"},
      {"User Id", IdentifierCase::Camel, "userId"},
      {"user_id", IdentifierCase::Title, "User Id"},
      {"--", IdentifierCase::Snake, ""},
      {"ABC", IdentifierCase::Camel, "abc"},
      {"a\nb", IdentifierCase::Kebab, "a-b"},
      {"\xC3\xA9mileZola", IdentifierCase::Snake, "\xC3\xA9mile_zola"},
      {"\xC3\x89MILE zola", IdentifierCase::Title, "\xC3\x89mile Zola"},
      {"\xE2\x85\xA0x", IdentifierCase::Snake, "\xE2\x85\xB0x"},  // Roman numeral one (Nl) is alphanumeric
      {"stra\xC3\x9F" "eNr", IdentifierCase::Title, "Stra\xC3\x9F" "e Nr"},
  };
  for (const Row& r : rows) EXPECT_EQ(convert_identifier_case(r.text, r.style), r.expected) << r.text;
  // A capital sigma ends a word as the final sigma, in lower case and capitalised alike.
  EXPECT_EQ(convert_identifier_case(kSophosCapitals, IdentifierCase::Title), kSophosTitle);
  // The separator ends the word, so the sigma before "_x" takes the final form although more text
  // follows.
  EXPECT_EQ(convert_identifier_case(kSophosCapitals + "_x", IdentifierCase::Snake),
            "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82_x");
}

TEST(IdentifierCaseBodies, TableOfCases) {
  // Lines are converted one by one and keep their own breaks. A line of spaces stays as it is,
  // while "---" has no words and becomes empty. Sponge case starts with a capital and switches
  // after each letter, not after digits, spaces or line breaks: in "a 1 b" the b is the second
  // letter and stays small.
  check_cases({
      {"text.camel-case", "hello world\nXMLParser error\n", "replace[helloWorld\nxmlParserError\n] Converted to camelCase. success"},
      {"text.snake-case", "hello world\nXMLParser error\n", "replace[hello_world\nxml_parser_error\n] Converted to snake_case. success"},
      {"text.kebab-case", "hello world\nXMLParser error\n", "replace[hello-world\nxml-parser-error\n] Converted to kebab-case. success"},
      {"text.title-case", "hello world\nXMLParser error\n", "replace[Hello World\nXml Parser Error\n] Converted to Title Case. success"},
      {"text.snake-case", "user_id", "replace[user_id] Text is already in snake_case. info"},
      {"text.snake-case", "version 2 beta", "replace[version_2_beta] Converted to snake_case. success"},
      {"text.camel-case", "version 2 beta", "replace[version2Beta] Converted to camelCase. success"},
      {"text.snake-case", "Foo\n   \n---\nBar", "replace[foo\n   \n\nbar] Converted to snake_case. success"},
      {"text.kebab-case", "fooBar\r\nBaz Qux\r\n", "replace[foo-bar\r\nbaz-qux\r\n] Converted to kebab-case. success"},
      {"text.title-case", kSophosCapitals, "replace[" + kSophosTitle + "] Converted to Title Case. success"},
      {"text.camel-case", "\xC3\xA9t\xC3\xA9 \xC3\x89T\xC3\x89", "replace[\xC3\xA9t\xC3\xA9\xC3\x89t\xC3\xA9] Converted to camelCase. success"},
      {"text.camel-case", "", "replace[] Text is already in camelCase. info"},
      {"text.sponge-case", "hello world", "replace[HeLlO wOrLd] Applied sponge case. success"},
      {"text.sponge-case", "a 1 b", "replace[A 1 b] Applied sponge case. success"},
      {"text.sponge-case", "x\r\ny", "replace[X\r\ny] Applied sponge case. success"},
      // An ideograph has no case but still switches.
      {"text.sponge-case", "\xE4\xB8\xAD" "ab", "replace[\xE4\xB8\xAD" "aB] Applied sponge case. success"},
      {"text.sponge-case", "", "replace[] Text is already in sponge case. info"},
  });
}

}  // namespace
}  // namespace tw::transform
