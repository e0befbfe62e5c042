// Any glob: compiling never crashes, and a name written as a glob with each special character in a
// class of its own matches that name, whatever the letter case asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "search/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool case_sensitive : {false, true}) {
    auto glob = tw::search::compile_glob(input, case_sensitive);
    if (glob.ok()) (void)tw::search::glob_matches(**glob, input);
  }

  // Printable ASCII names only: the literal check needs text the engine reads as characters.
  std::string name;
  for (char c : input)
    if (c >= 0x20 && c < 0x7f) name += c;
  std::string literal;
  for (char c : name) {
    // "!" and "^" negate only right after "[": outside a class they are plain, and "[!]" is an open class.
    if (c == '*' || c == '?' || c == '[' || c == '{' || c == '}' || c == ']')
      literal += std::string("[") + c + "]";
    else
      literal += c;
  }
  for (bool case_sensitive : {false, true}) {
    auto glob = tw::search::compile_glob(literal, case_sensitive);
    if (!glob.ok() || !tw::search::glob_matches(**glob, name)) __builtin_trap();
  }
  return 0;
}
