// The XML reader and writers: never crash; validating, formatting and minifying agree on every verdict
// and message; what they write is well-formed again; minifying twice changes nothing more.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "text/utf8.h"
#include "transform/run.h"
#include "transform/xml.h"

namespace {

using tw::transform::Failure;
using tw::transform::ReplaceText;
using tw::transform::ShowMessage;
using tw::transform::TransformationContext;
using tw::transform::TransformationLevel;
using tw::transform::TransformationOutcome;

TransformationOutcome run(TransformationOutcome (*body)(TransformationContext&), std::string_view text) {
  static const std::atomic<bool> never{false};
  TransformationContext ctx{text, never};
  return body(ctx);
}

bool well_formed(std::string_view text) {
  const auto outcome = run(tw::transform::transform_xml_validate, text);
  const auto* shown = std::get_if<ShowMessage>(&outcome);
  return shown && shown->level == TransformationLevel::Success;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto verdict = run(tw::transform::transform_xml_validate, text);
  const auto formatted = run(tw::transform::transform_xml_format, text);
  const auto minified = run(tw::transform::transform_xml_minify, text);
  // The page only ever sends UTF-8; other bytes may pass the reader yet not be written back.
  if (!tw::text::is_valid_utf8(text)) return 0;
  const auto& shown = std::get<ShowMessage>(verdict);
  if (shown.level != TransformationLevel::Success) {
    for (const auto* rewrite : {&formatted, &minified}) {
      const auto* failure = std::get_if<Failure>(rewrite);
      if (!failure || failure->message != shown.message) std::abort();
    }
    return 0;
  }
  const auto* pretty = std::get_if<ReplaceText>(&formatted);
  const auto* compact = std::get_if<ReplaceText>(&minified);
  if (!pretty || !compact) std::abort();
  if (!well_formed(pretty->output) || !well_formed(compact->output)) std::abort();
  const auto again = run(tw::transform::transform_xml_minify, compact->output);
  const auto* twice = std::get_if<ReplaceText>(&again);
  if (!twice || twice->output != compact->output) std::abort();
  return 0;
}
