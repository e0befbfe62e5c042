// Any text through every transformation body that runs in this process (the first byte picks the body,
// the rest is the text): none crashes, each gives the same outcome twice, a failure says why, a valid
// UTF-8 text comes back as valid UTF-8, and each encoder's output decodes back to the text.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "text/utf8.h"
#include "transform/catalogue.h"

namespace {

using namespace tw::transform;

// Run by the formatter host, outside this process.
constexpr std::string_view kHosted[] = {"javascript.format", "typescript.format", "css.format",
                                        "yaml.format",       "markdown.format",   "toml.format",
                                        "html.format",       "svelte.format",     "json.to-typescript"};

constexpr std::pair<std::string_view, std::string_view> kRoundTrips[] = {
    {"encoding.base64-encode", "encoding.base64-decode"},
    {"encoding.base64url-encode", "encoding.base64url-decode"},
    {"url.encode", "url.decode"},
    {"encoding.html-encode", "encoding.html-decode"},
    {"encoding.gzip-to-base64", "encoding.gzip-from-base64"},
    {"convert.ascii-to-hex", "convert.hex-to-ascii"},
    {"text.rot13", "text.rot13"},
};

TransformationOutcome run(std::size_t index, std::string_view text) {
  std::atomic<bool> cancelled{false};
  TransformationContext ctx{text, cancelled};
  return run_transformation_body(index, ctx);
}

bool same(const TransformationOutcome& a, const TransformationOutcome& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<ReplaceText>(&a)) {
    const auto& y = std::get<ReplaceText>(b);
    return x->output == y.output && x->message == y.message && x->level == y.level;
  }
  if (const auto* x = std::get_if<ShowMessage>(&a)) {
    const auto& y = std::get<ShowMessage>(b);
    return x->message == y.message && x->level == y.level;
  }
  return std::get<Failure>(a).message == std::get<Failure>(b).message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto table = tw::transform::transformations();
  const std::size_t index = data[0] % table.size();
  const std::string_view id = table[index].id;
  for (std::string_view hosted : kHosted)
    if (id == hosted) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const TransformationOutcome outcome = run(index, text);
  if (const auto* failure = std::get_if<Failure>(&outcome); failure && failure->message.empty()) __builtin_trap();
  if (!id.starts_with("generate.") && !same(outcome, run(index, text))) __builtin_trap();
  const auto* done = std::get_if<ReplaceText>(&outcome);
  if (!done) return 0;
  if (tw::text::is_valid_utf8(text) && !tw::text::is_valid_utf8(done->output)) __builtin_trap();
  for (const auto& [encoder, decoder] : kRoundTrips) {
    if (id != encoder || !tw::text::is_valid_utf8(text)) continue;
    const auto back = run(*transformation_index(decoder), done->output);
    const auto* decoded = std::get_if<ReplaceText>(&back);
    if (!decoded || decoded->output != text) __builtin_trap();
  }
  return 0;
}
