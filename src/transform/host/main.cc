// tarnwick-formatter: runs the bundled formatters in JavaScriptCore and answers the core's requests, one at a
// time, until its input closes.
#include <JavaScriptCore/JavaScript.h>
#include <sys/random.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "transform/host/protocol.h"

// Embedded at build time (assets.S).
extern "C" {
// Each asset is a pair of symbols, and its length is the distance between them; no terminating
// zero is relied on.
extern const char tw_prelude_js[], tw_prelude_js_end[];
extern const char tw_bundle_js[], tw_bundle_js_end[];
extern const char tw_markup_js[], tw_markup_js_end[];
extern const char tw_wasm_typescript[], tw_wasm_typescript_end[];
extern const char tw_wasm_markdown[], tw_wasm_markdown_end[];
extern const char tw_wasm_toml[], tw_wasm_toml_end[];
}

namespace {

using namespace tw::transform::host;

// Invalid input never fails: a bad byte becomes U+FFFD and decoding resumes at the next one. The
// surrogate ED A0 80 thus gives three replacement characters. The reserve is enough, since no
// sequence yields more units than it has bytes.
std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    // Tests the bounds first, so a sequence cut off by the end of the text counts as invalid
    // instead of being read past.
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0 && cont(1)) {
      cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
      cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      // Rejects overlong forms and surrogates, leaving len at 1.
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) len = 3; else cp = 0xFFFD;
    } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
      cp = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
      if (cp >= 0x10000 && cp <= 0x10FFFF) len = 4; else cp = 0xFFFD;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its upper bits give D83D and its lower ten bits DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf16_to_utf8(const JSChar* s, std::size_t n) {
  std::string out;
  out.reserve(n + n / 4);
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra step of i skips the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string to_utf8(JSContextRef ctx, JSValueRef value) {
  // Null when the conversion itself throws, as it does for a Symbol. That exception is dropped,
  // because this function also describes exceptions and must return something.
  JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
  if (!s) return "(no description)";
  std::string out = utf16_to_utf8(JSStringGetCharactersPtr(s), JSStringGetLength(s));
  JSStringRelease(s);
  return out;
}

JSValueRef make_string(JSContextRef ctx, std::string_view utf8) {
  const std::u16string text = utf8_to_utf16(utf8);
  JSStringRef s = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()), text.size());
  JSValueRef v = JSValueMakeString(ctx, s);
  // The JavaScript value keeps the string alive by itself, so the reference made here is given
  // back.
  JSStringRelease(s);
  return v;
}

void free_bytes(void* bytes, void*) { std::free(bytes); }

JSValueRef make_bytes(JSContextRef ctx, std::string_view bytes, JSValueRef* exception) {
  // The array uses this memory directly and frees it through free_bytes when collected, so it must
  // come from malloc and can't be the caller's buffer. At least one byte is asked for, since
  // malloc(0) may return null.
  void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
  std::memcpy(copy, bytes.data(), bytes.size());
  return JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeUint8Array, copy, bytes.size(), free_bytes,
                                               nullptr, exception);
}

// Carries an answer from the reply callback back to format, which resets it before each run. One
// global is enough because runs never overlap.
struct Reply {
  bool done = false;
  AnswerKind kind = AnswerKind::Error;
  std::string text;
};
Reply g_reply;

// The zero point of now_ms; a steady clock keeps script timers unaffected by changes of the system
// time.
const auto g_start = std::chrono::steady_clock::now();

JSValueRef encode_utf8(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                       JSValueRef* exception) {
  const std::string bytes = argc > 0 ? to_utf8(ctx, argv[0]) : std::string();
  return make_bytes(ctx, bytes, exception);
}

JSValueRef decode_utf8(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                       JSValueRef* exception) {
  // Other values, plain ArrayBuffers included, give undefined instead of a string.
  if (argc < 1 || JSValueGetTypedArrayType(ctx, argv[0], exception) != kJSTypedArrayTypeUint8Array) {
    return JSValueMakeUndefined(ctx);
  }
  JSObjectRef array = JSValueToObject(ctx, argv[0], exception);
  const auto* base = static_cast<const char*>(JSObjectGetTypedArrayBytesPtr(ctx, array, exception));
  const std::size_t offset = JSObjectGetTypedArrayByteOffset(ctx, array, exception);
  const std::size_t length = JSObjectGetTypedArrayByteLength(ctx, array, exception);
  // The pointer is to the start of the underlying buffer, so the view's own offset is added: a
  // subarray that begins at 16 is read from base + 16. A null pointer is treated as empty.
  std::string_view bytes(base ? base + offset : "", base ? length : 0);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);  // TextDecoder drops a byte order mark
  return make_string(ctx, bytes);
}

JSValueRef now_ms(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - g_start;
  return JSValueMakeNumber(ctx, since.count());
}

JSValueRef random_bytes(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                        JSValueRef* exception) {
  const double n = argc > 0 ? JSValueToNumber(ctx, argv[0], exception) : 0;
  // A count outside the range, or NaN, gives an empty array; a fraction is cut off.
  std::string bytes(n > 0 && n <= 65536 ? static_cast<std::size_t>(n) : 0, '\0');
  // getrandom may return fewer bytes or be interrupted, so the loop continues from what has
  // arrived.
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t r = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (r > 0) got += static_cast<std::size_t>(r);
  }
  return make_bytes(ctx, bytes, exception);
}

JSValueRef log_line(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  // Goes to stderr because descriptor 1 carries the answer frames, and a stray line there would
  // break them.
  if (argc > 0) std::fprintf(stderr, "tarnwick-formatter: %s\n", to_utf8(ctx, argv[0]).c_str());
  return JSValueMakeUndefined(ctx);
}

JSValueRef reply(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                 JSValueRef* exception) {
  g_reply.done = true;
  const double kind = argc > 0 ? JSValueToNumber(ctx, argv[0], exception) : 1;
  // 0 is Text and 2 is Broken; any other number, NaN or a missing argument counts as Error. A
  // second reply within one run overwrites the first.
  g_reply.kind = kind == 0 ? AnswerKind::Text : kind == 2 ? AnswerKind::Broken : AnswerKind::Error;
  g_reply.text = argc > 1 ? to_utf8(ctx, argv[1]) : std::string();
  return JSValueMakeUndefined(ctx);
}

// The WebAssembly formatters by name, handed out without a copy.
JSValueRef asset(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                 JSValueRef* exception) {
  const std::string name = argc > 0 ? to_utf8(ctx, argv[0]) : std::string();
  const char* begin = nullptr;
  const char* end = nullptr;
  // The comma joins both assignments under the one if. An unknown name leaves begin null and gives
  // undefined.
  if (name == "typescript") begin = tw_wasm_typescript, end = tw_wasm_typescript_end;
  if (name == "markdown") begin = tw_wasm_markdown, end = tw_wasm_markdown_end;
  if (name == "toml") begin = tw_wasm_toml, end = tw_wasm_toml_end;
  if (!begin) return JSValueMakeUndefined(ctx);
  // No deallocator is passed: the bytes are part of the executable and outlive the context.
  return JSObjectMakeArrayBufferWithBytesNoCopy(ctx, const_cast<char*>(begin), static_cast<std::size_t>(end - begin),
                                                nullptr, nullptr, exception);
}

bool evaluate(JSGlobalContextRef ctx, const char* begin, const char* end, const char* name);

// Evaluates the bundle of the CSS, YAML, HTML and Svelte formatters on its first use.
JSValueRef load(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*) {
  // Stays true after a success, so the bundle is evaluated once; a failed evaluation is tried
  // again on the next call. Any other name just reports whether the bundle is in.
  static bool loaded = false;
  if (!loaded && argc > 0 && to_utf8(ctx, argv[0]) == "markup") {
    loaded = evaluate(JSContextGetGlobalContext(ctx), tw_markup_js, tw_markup_js_end, "markup.js");
  }
  return JSValueMakeBoolean(ctx, loaded);
}

void set_function(JSGlobalContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef s = JSStringCreateWithUTF8CString(name);
  // DontEnum hides these functions from scripts that list the properties of the global object.
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), s, JSObjectMakeFunctionWithCallback(ctx, s, callback),
                      kJSPropertyAttributeDontEnum, nullptr);
  JSStringRelease(s);
}

bool evaluate(JSGlobalContextRef ctx, const char* begin, const char* end, const char* name) {
  // Converted here because the C-string constructor needs a terminating zero, which the embedded
  // text is not assumed to have.
  const std::u16string source = utf8_to_utf16(std::string_view(begin, static_cast<std::size_t>(end - begin)));
  JSStringRef script = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(source.data()), source.size());
  // The name serves as the source URL, so errors in the script point to it, counting lines from 1.
  JSStringRef url = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSEvaluateScript(ctx, script, nullptr, url, 1, &exception);
  JSStringRelease(script);
  JSStringRelease(url);
  if (exception) {
    std::fprintf(stderr, "tarnwick-formatter: %s failed: %s\n", name, to_utf8(ctx, exception).c_str());
    return false;
  }
  return true;
}

JSValueRef global(JSGlobalContextRef ctx, const char* name) {
  JSStringRef s = JSStringCreateWithUTF8CString(name);
  JSValueRef v = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), s, nullptr);
  JSStringRelease(s);
  return v;
}

// Calls tarnwickFormat and runs timers until the formatter replies. Microtasks run as each call returns.
void format(JSGlobalContextRef ctx, std::string_view header, std::string_view text) {
  // Clears the previous answer; otherwise the loop below would see done already set and return it
  // for this text.
  g_reply = Reply{};
  JSObjectRef entry = JSValueToObject(ctx, global(ctx, "tarnwickFormat"), nullptr);
  JSValueRef args[] = {make_string(ctx, header), make_string(ctx, text)};
  JSValueRef exception = nullptr;
  // The formatter may reply during this call, in which case the timer loop never runs.
  JSObjectCallAsFunction(ctx, entry, nullptr, 2, args, &exception);
  JSObjectRef timers = JSValueToObject(ctx, global(ctx, "__tarnwickRunTimers"), nullptr);
  while (!g_reply.done && !exception) {
    // The result is how many milliseconds to wait for the next timer; negative means that none is
    // left.
    const double wait = JSValueToNumber(ctx, JSObjectCallAsFunction(ctx, timers, nullptr, 0, nullptr, &exception),
                                        nullptr);
    // Comes before the look at wait, since a timer may just have replied and left no others, which
    // is no failure.
    if (g_reply.done || exception) break;
    if (wait < 0) {
      g_reply = Reply{true, AnswerKind::Error, "the formatter stopped without an answer"};
      break;
    }
    // Sleeps 50 ms at most and then asks again, so a wait of 200 is taken in steps. Zero goes
    // round at once.
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::min(wait, 50.0)));
  }
  // A reply already given stands even if the script threw afterwards; otherwise the exception
  // becomes the answer.
  if (!g_reply.done) g_reply = Reply{true, AnswerKind::Error, exception ? to_utf8(ctx, exception) : "no answer"};
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::string_view(argv[1]) == "--check";
  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  // Installed before any script is evaluated, so that the prelude and the bundle can use them
  // while they load.
  set_function(ctx, "__tarnwickEncodeUtf8", encode_utf8);
  set_function(ctx, "__tarnwickDecodeUtf8", decode_utf8);
  set_function(ctx, "__tarnwickNow", now_ms);
  set_function(ctx, "__tarnwickRandomBytes", random_bytes);
  set_function(ctx, "__tarnwickLog", log_line);
  set_function(ctx, "__tarnwickReply", reply);
  set_function(ctx, "__tarnwickAsset", asset);
  set_function(ctx, "__tarnwickLoad", load);
  // The prelude goes first, and the bundle is not tried if it fails. One context then serves all
  // requests, so this cost is paid once.
  if (!evaluate(ctx, tw_prelude_js, tw_prelude_js_end, "prelude.js") ||
      !evaluate(ctx, tw_bundle_js, tw_bundle_js_end, "formatters.js")) {
    return 2;
  }
  if (check) return 0;  // started and loaded: the cold-start measure

  for (;;) {
    char head[8];
    if (!read_all(0, head, sizeof head)) return 0;  // the core closed its end
    // The head holds two lengths, the header's first and the text's at offset 4, matching what the
    // core writes.
    std::string header(get_u32(head), '\0');
    std::string text(get_u32(head + 4), '\0');
    // Input that ends in the middle of a request means the core is gone, so this too is a normal
    // exit.
    if (!read_all(0, header.data(), header.size()) || !read_all(0, text.data(), text.size())) return 0;
    format(ctx, header, text);
    // The same frame layout as a request, with the answer kind in the first number and an empty
    // header.
    if (!write_frame(1, static_cast<uint32_t>(g_reply.kind), {}, g_reply.text)) return 0;
    g_reply.text = std::string();
    // Between runs, so that a warm host gives back what a large format took.
    JSGarbageCollect(ctx);
  }
}
