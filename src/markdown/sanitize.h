// The preview's allow-list sanitiser over an HTML5 fragment parser: what survives is exactly what the
// preview pane shows and what its image loading and link handling may receive.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tw::markdown {

// Parses `html` as the children of a `div` and writes back only allowed HTML elements and attributes,
// with the forced image and link attributes; script and style go with their content, other refused
// elements leave their content in place. Sanitising the result again changes nothing. Cannot fail.
std::string sanitize_preview_html(std::string_view html);

// A top-level block of the Markdown writer's HTML: where it begins, and whether raw HTML is in it.
struct WrittenBlock {
  std::size_t begin;
  bool raw;
};

// What sanitize_preview_html gives for `html` as the Markdown writer wrote it, cut into its top-level
// `blocks` (the first at 0): blocks of the writer's own markup are rewritten without the HTML parser,
// and the parser reads raw HTML only in the blocks that hold it, where reading them alone changes nothing.
std::string sanitize_written_html(std::string_view html, std::span<const WrittenBlock> blocks);

enum class AttributeVerdict { kKeep, kRemove };

// The last word on an attribute that the allow-lists let through: `srcset` on `img` and `source` must
// name only http(s), protocol-relative or plain relative candidates; `align` must be left, right,
// center or justify in any letter case. It never rewrites a value.
AttributeVerdict markdown_attribute_filter(std::string_view element, std::string_view attribute,
                                           std::string_view value);

}  // namespace tw::markdown
