// Frames between the core and tarnwick-formatter, in both directions over one socket pair:
// two little-endian 32-bit lengths (or kind and length), then the bytes.
//   request:  header length, text length, header (JSON), text (UTF-8)
//   answer:   kind (0 formatted text, 1 error description, 2 the formatter failed), length, bytes (UTF-8)
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::transform::host {

enum class AnswerKind : uint32_t { Text = 0, Error = 1, Broken = 2 };

inline bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a peer that died answers EPIPE instead of killing the writer with SIGPIPE.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline uint32_t get_u32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

inline bool write_frame(int fd, uint32_t first, std::string_view a, std::string_view b) {
  std::string head;
  put_u32(head, first);
  put_u32(head, static_cast<uint32_t>(b.size()));
  head.append(a);
  return write_all(fd, head.data(), head.size()) && write_all(fd, b.data(), b.size());
}

}  // namespace tw::transform::host
