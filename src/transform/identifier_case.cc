// Identifier case of every line and sponge case of the whole text.
#include "transform/text_bodies.h"
#include "transform/text_rules.h"

namespace tw::transform {
namespace {

// Number of lines convert_lines handles between two looks at the cancel flag.
constexpr std::size_t kStride = 512;

// Shared body of the four identifier styles. Each line is converted separately and its terminator
// is copied as found, so a text that mixes line endings keeps them and words never join across
// lines.
TransformationOutcome convert_lines(TransformationContext& ctx, IdentifierCase style, const char* done,
                                    const char* already) {
  if (ctx.is_cancelled()) return Failure{kCancelledMessage};
  std::string out;
  out.reserve(ctx.text.size());
  TerminatedLines lines(ctx.text);
  TerminatedLine line;
  for (std::size_t n = 0; lines.next(line); ++n) {
    if (n % kStride == 0 && ctx.is_cancelled()) return Failure{kCancelledMessage};
    // Blank lines bypass the converter, so their white space comes out unchanged.
    if (is_blank(line.content)) {
      out.append(line.content);
    } else {
      out.append(convert_identifier_case(line.content, style));
    }
    out.append(line.terminator);
  }
  return transformation_outcome(ctx, std::move(out), done, already);
}

}  // namespace

TransformationOutcome transform_text_camel_case(TransformationContext& ctx) {
  return convert_lines(ctx, IdentifierCase::Camel, "Converted to camelCase.", "Text is already in camelCase.");
}

TransformationOutcome transform_text_snake_case(TransformationContext& ctx) {
  return convert_lines(ctx, IdentifierCase::Snake, "Converted to snake_case.", "Text is already in snake_case.");
}

TransformationOutcome transform_text_kebab_case(TransformationContext& ctx) {
  return convert_lines(ctx, IdentifierCase::Kebab, "Converted to kebab-case.", "Text is already in kebab-case.");
}

TransformationOutcome transform_text_title_case(TransformationContext& ctx) {
  return convert_lines(ctx, IdentifierCase::Title, "Converted to Title Case.", "Text is already in Title Case.");
}

TransformationOutcome transform_text_sponge_case(TransformationContext& ctx) {
  if (ctx.is_cancelled()) return Failure{kCancelledMessage};
  std::string out;
  out.reserve(ctx.text.size());
  // The whole text goes through one call, so the flag itself is handed over to be read on the way;
  // a false return is reported as a cancellation and the partial output is dropped.
  if (!append_sponge_case(out, ctx.text, &ctx.cancelled)) return Failure{kCancelledMessage};
  return transformation_outcome(ctx, std::move(out), "Applied sponge case.", "Text is already in sponge case.");
}

}  // namespace tw::transform
