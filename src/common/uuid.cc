/*
 * Makes version 4 and version 7 UUIDs as text from the kernel's random bytes. new_uuid_v7 gathers
 * random bytes and the time first, then holds its mutex just for UuidV7Sequence::next, which puts
 * timestamp and counter ahead of the random tail so that later ids sort higher.
 */
#include "common/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/time.h"

namespace tw {

void fill_random(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked, so the loop advances until the buffer is full.
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

std::string format_uuid(const uint8_t b[16]) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 15]);
  }
  return out;
}

namespace {

constexpr uint64_t kCounterBits = 42;
constexpr uint64_t kCounterMask = (uint64_t{1} << kCounterBits) - 1;
// Seeding only 41 bits leaves the top counter bit 0, so at least 2^41 ids fit before the counter
// overflows.
constexpr uint64_t kSeedMask = (uint64_t{1} << (kCounterBits - 1)) - 1;
constexpr uint64_t kTimestampMask = (uint64_t{1} << 48) - 1;

}  // namespace

void UuidV7Sequence::next(uint64_t now_ms, uint64_t seed, uint32_t tail, uint8_t out[16]) {
  now_ms &= kTimestampMask;
  // When the clock steps back, say from 1000 to 998, the stored 1000 stays and only the counter
  // grows.
  if (!started_ || now_ms > last_ms_) {
    last_ms_ = now_ms;
    counter_ = seed & kSeedMask;
    started_ = true;
  } else if (++counter_ > kCounterMask) {
    // Borrow the next millisecond rather than repeat or reorder an id.
    last_ms_ = (last_ms_ + 1) & kTimestampMask;
    counter_ = seed & kSeedMask;
  }
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(last_ms_ >> (40 - 8 * i));
  // The 42 counter bits are split 12 and 30 around the fixed version and variant bits, most
  // significant first, to keep byte order equal to counter order.
  const uint64_t high = counter_ >> 30;  // 12 bits
  const uint64_t low = counter_ & ((uint64_t{1} << 30) - 1);
  out[6] = static_cast<uint8_t>(0x70 | (high >> 8));
  out[7] = static_cast<uint8_t>(high);
  out[8] = static_cast<uint8_t>(0x80 | (low >> 24));
  out[9] = static_cast<uint8_t>(low >> 16);
  out[10] = static_cast<uint8_t>(low >> 8);
  out[11] = static_cast<uint8_t>(low);
  for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(tail >> (24 - 8 * i));
}

std::string new_uuid_v7() {
  static std::mutex mutex;
  static UuidV7Sequence sequence;
  struct {
    uint64_t seed;
    uint32_t tail;
  } random;
  fill_random(&random, sizeof random);
  // Read outside the lock, so another thread may already have issued an id for a later time; next
  // handles that like a clock stepping back.
  const auto now = static_cast<uint64_t>(now_unix_millis());
  uint8_t b[16];
  {
    std::lock_guard lock(mutex);
    sequence.next(now, random.seed, random.tail, b);
  }
  return format_uuid(b);
}

std::string new_uuid_v4() {
  uint8_t b[16];
  fill_random(b, sizeof b);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return format_uuid(b);
}

}  // namespace tw
