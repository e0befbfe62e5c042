// Any pattern source: translation and compiling never crash, and a pattern that compiles gives the same
// answers on both engines for a text whose word characters are all ASCII (the promise that lets RE2
// serve such texts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "langdetect/regex.h"

using tw::langdetect::Engine;
using tw::langdetect::Regex;
using tw::langdetect::Subject;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line is the pattern, the rest the text.
  auto newline = input.find('\n');
  std::string_view source = input.substr(0, newline);
  std::string text(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));

  (void)tw::langdetect::translate_pattern(source);
  auto regex = Regex::compile(source);
  if (!regex.ok()) return 0;

  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  Subject on_re2{text, false, Engine::re2};
  Subject on_pcre2{text, false, Engine::pcre2};
  if ((*regex)->is_match(on_re2) != (*regex)->is_match(on_pcre2)) __builtin_trap();
  if ((*regex)->count(on_re2) != (*regex)->count(on_pcre2)) __builtin_trap();
  return 0;
}
