#pragma once

#include <string>

namespace tw {

// A version 7 UUID (time-ordered, random tail) in hyphenated lower-case text.
std::string new_uuid_v7();

// A version 4 UUID in hyphenated lower-case text.
std::string new_uuid_v4();

// Fills the buffer from the operating system's random source; aborts when that source is unusable,
// since every caller needs unpredictable bytes (keys, identifiers).
void fill_random(void* buffer, size_t size);

}  // namespace tw
