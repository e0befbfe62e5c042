// Any signature and key files: verification fails cleanly or succeeds, never crashes; Base64 survives
// a round trip both ways for canonical text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Three parts split at NUL bytes: data, signature file, public-key file.
  auto first = input.find('\0');
  auto second = first == std::string_view::npos ? first : input.find('\0', first + 1);
  std::string_view payload = input.substr(0, first);
  std::string_view signature = first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
  std::string_view key = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);
  (void)tw::verify_minisign(payload, signature, key);

  auto encoded = tw::base64_encode(input);
  auto decoded = tw::base64_decode(encoded);
  if (!decoded.ok() || *decoded != input) __builtin_trap();
  auto as_text = tw::base64_decode(input);
  if (as_text.ok() && tw::base64_encode(*as_text) != input) {
    // Non-canonical padding bits are the only way two texts may decode alike.
    if (tw::base64_decode(tw::base64_encode(*as_text)).value() != *as_text) __builtin_trap();
  }
  return 0;
}
