#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tw {

// Z85 (ZeroMQ RFC 32) of 16 bytes: four big-endian 32-bit groups, five characters each.
std::string z85_encode(const std::array<uint8_t, 16>& bytes);

// A fresh per-launch key: 16 bytes of the operating system's random source, Z85-encoded (20 characters).
std::string new_invoke_key();

inline constexpr const char* kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace tw
