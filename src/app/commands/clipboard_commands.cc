/*
 * Receives a large copy one chunk per request, with the copy id, index and flags in headers and
 * the bytes in the raw body. ClipboardCopyRegistry collects the chunks by window; when the final
 * one completes the text, it is checked and written to the clipboard on a blocking thread.
 */
#include "app/commands/clipboard_commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/clipboard_copy.h"
#include "csv/clipboard.h"
#include "store/autosave_registry.h"
#include "text/utf8.h"

namespace tw {
namespace {

constexpr const char* kCopyId = "x-tarnwick-copy-id";
constexpr const char* kCopyIndex = "x-tarnwick-copy-index";
constexpr const char* kCopyFinal = "x-tarnwick-copy-final";
constexpr const char* kCopyCancel = "x-tarnwick-copy-cancel";

// Cancels and chunks that don't complete the copy report zero for both lengths; real sizes come
// with the completing chunk.
Json chunk_result(bool completed, uint64_t input_bytes, uint64_t written_bytes) {
  Json out = Json::object();
  out["completed"] = completed;
  out["inputByteLength"] = input_bytes;
  out["byteLength"] = written_bytes;
  return out;
}

// Accepts decimal digits with one optional leading plus, so "+7" gives 7 while "+" alone and an
// empty text give nothing.
std::optional<uint64_t> parse_index(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the value can't wrap. With 1844674407370955161 read so far, a
    // next digit 5 gives exactly UINT64_MAX and passes, while 6 is refused.
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

Task<Answer> clipboard_write_chunk(App& app, Request& req) {
  auto registry = app.state<ClipboardCopyRegistry>();
  if (!registry) co_return Answer::error("state not managed for field `registry` on command `clipboard_write_chunk`");
  auto copy_id = parse_clipboard_headers(req.headers, kCopyId);
  if (!copy_id) co_return Answer::error(copy_id.error());
  if (copy_id->size() > 128) co_return Answer::error("Clipboard request identifier is too long.");
  const std::string window = req.window;

  // A cancel is handled before the index and body are looked at, so it needs neither. It succeeds
  // even when no copy matches.
  if (clipboard_header_flag(req.headers, kCopyCancel)) {
    registry->cancel(window, *copy_id);
    co_return Answer::ok(chunk_result(false, 0, 0));
  }

  auto index_text = parse_clipboard_headers(req.headers, kCopyIndex);
  if (!index_text) co_return Answer::error(index_text.error());
  auto index = parse_index(*index_text);
  if (!index) co_return Answer::error("Invalid clipboard chunk index.");
  bool final = clipboard_header_flag(req.headers, kCopyFinal);
  const auto* body = std::get_if<Bytes>(&req.body);
  if (!body) co_return Answer::error("Clipboard chunks must use the raw-byte IPC transport.");

  auto accepted = registry->accept_chunk(window, *copy_id, *index, body->data, final);
  if (!accepted) co_return Answer::error(accepted.error());
  if (!accepted->has_value()) co_return Answer::ok(chunk_result(false, 0, 0));

  auto autosave = app.state<AutosaveRegistry>();
  // Without an autosave registry the text is written with crlf off.
  bool crlf = autosave && autosave->eol_is_crlf(window);
  std::string text = std::move(**accepted);
  // The size is taken now because the task below moves the text away.
  uint64_t input_bytes = text.size();
  // UTF-8 is checked on the whole text, since a chunk boundary may split a multi-byte character.
  // The captured references stay valid because this coroutine is suspended until the task ends.
  auto written = co_await app.runtime().blocking("clipboard copy task", [&app, &text, crlf]() -> Result<uint64_t> {
    if (!text::is_valid_utf8(text)) return fail("Clipboard copy contained invalid UTF-8 text.");
    return write_clipboard_text(app, std::move(text), crlf);
  });
  if (!written) co_return Answer::error(written.error());
  if (!written->ok()) co_return Answer::error(written->error());
  co_return Answer::ok(chunk_result(true, input_bytes, written->value()));
}

constexpr Command kCommands[] = {
    async_command("clipboard_write_chunk", clipboard_write_chunk),
};

}  // namespace

std::span<const Command> clipboard_commands() { return kCommands; }

}  // namespace tw
