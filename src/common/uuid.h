#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw {

// A version 7 UUID in hyphenated lower-case text from the one process-wide generator: every id made by
// this process (document ids, generated UUIDs) sorts after the ones made before it, also within one
// millisecond and when the clock steps back.
std::string new_uuid_v7();

// A version 4 UUID in hyphenated lower-case text.
std::string new_uuid_v4();

// Fills the buffer from the operating system's random source; aborts when that source is unusable,
// since every caller needs unpredictable bytes (keys, identifiers).
void fill_random(void* buffer, size_t size);

// The monotonic state behind new_uuid_v7: a 48-bit millisecond timestamp and a 42-bit counter that is
// re-seeded (top bit 0) when the clock moves on and counts up otherwise. Not locked; new_uuid_v7 owns
// the process-wide one under its own mutex.
class UuidV7Sequence {
 public:
  UuidV7Sequence() = default;
  // A sequence that has already issued `counter` at `last_ms`.
  UuidV7Sequence(uint64_t last_ms, uint64_t counter) : last_ms_(last_ms), counter_(counter), started_(true) {}

  // The 16 bytes of the next UUID for the clock reading `now_ms`. `seed` is used only when the counter
  // is re-seeded (its low 41 bits), `tail` gives the last 32 random bits.
  void next(uint64_t now_ms, uint64_t seed, uint32_t tail, uint8_t out[16]);

 private:
  uint64_t last_ms_ = 0;
  uint64_t counter_ = 0;
  bool started_ = false;
};

// The hyphenated lower-case text of 16 bytes.
std::string format_uuid(const uint8_t bytes[16]);

}  // namespace tw
