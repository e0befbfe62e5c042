/*
 * Makes a printable key by drawing random bytes and encoding them.
 */
#include "platform/invoke_key.h"

#include "common/uuid.h"

namespace tw {

std::string z85_encode(const std::array<uint8_t, 16>& bytes) {
  std::string out;
  out.reserve(20);
  for (size_t i = 0; i < 16; i += 4) {
    uint32_t value = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) | (uint32_t{bytes[i + 2]} << 8) |
                     uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders come lowest digit first, so the group fills from its end: 86 becomes "00011".
    // Five digits suffice because 85^5 exceeds 2^32.
    for (int d = 4; d >= 0; --d) {
      group[d] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::string new_invoke_key() {
  std::array<uint8_t, 16> bytes{};
  fill_random(bytes.data(), bytes.size());
  return z85_encode(bytes);
}

}  // namespace tw
