// Buffers for whole documents. On virtual machines a 4 KiB page fault costs microseconds, which
// for a 200 MB text outweighs decoding it; transparent huge pages cut the faults 512-fold.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::files {

// Grows `buffer`'s capacity to at least `capacity` bytes and asks for huge pages on the part of it
// that is not yet touched. Advice only: a kernel without them simply ignores it.
inline void reserve_large(std::string& buffer, std::size_t capacity) {
  buffer.reserve(capacity);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.size();
  auto end = reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.capacity();
  begin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  end &= ~(kHugePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Maps the pages of [begin, end), fresh memory of a buffer's reserved capacity, by writing a zero into
// each; a page that straddles `begin` is left to whoever maps the range before it. Threads that map
// ranges of one buffer side by side share its page faults.
inline void map_pages(char* begin, char* end) {
  constexpr std::uintptr_t kPage = 4096;
  auto at = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  for (; at < reinterpret_cast<std::uintptr_t>(end); at += kPage) *reinterpret_cast<char*>(at) = 0;
}

// A buffer of `size` zero bytes, for a decoder to fill.
inline std::string make_large_buffer(std::size_t size) {
  std::string buffer;
  reserve_large(buffer, size);
  buffer.resize(size);
  return buffer;
}

}  // namespace tw::files
