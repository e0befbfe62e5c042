#include "search/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "files/read.h"
#include "text/utf8.h"

namespace tw::search {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_code_point(std::string& out, char32_t c) { text::append_utf8(out, c); }

std::string utf16_to_utf8_lossy(std::string_view bytes, bool little_endian) {
  auto unit_at = [&](std::size_t i) -> std::uint32_t {
    auto a = static_cast<unsigned char>(bytes[i]);
    auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (a | (std::uint32_t{b} << 8)) : ((std::uint32_t{a} << 8) | b);
  };
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = unit_at(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      std::uint32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_code_point(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_code_point(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : static_cast<char32_t>(u));
  }
  if (i < bytes.size()) append_code_point(out, kReplacement);
  return out;
}

}  // namespace

std::string decode_by_byte_order_mark(std::string bytes) {
  std::string_view view = bytes;
  if (view.starts_with("\xEF\xBB\xBF")) return bytes.erase(0, 3);
  if (view.starts_with("\xFF\xFE")) return utf16_to_utf8_lossy(view.substr(2), true);
  if (view.starts_with("\xFE\xFF")) return utf16_to_utf8_lossy(view.substr(2), false);
  return bytes;
}

std::string lossy_utf8(std::string_view bytes) { return text::to_valid_utf8(bytes); }

std::optional<std::string> repaired_utf8(std::string_view bytes) {
  if (tw::text::is_valid_utf8(bytes)) return std::nullopt;
  return lossy_utf8(bytes);
}

bool read_search_text_into(const std::filesystem::path& path, std::string& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  buffer.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
    ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  buffer.resize(filled);
  const std::string_view view = buffer;
  if (view.starts_with("\xEF\xBB\xBF")) {
    buffer.erase(0, 3);
  } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    buffer = decode_by_byte_order_mark(std::move(buffer));
  }
  return true;
}

Result<std::string> read_search_text(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("The file cannot be opened.");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("Not a regular file.");
  // The content search checks its cancel flag between files, never inside one.
  static const std::atomic<bool> kNeverCancelled{false};
  auto bytes = files::read_all_bytes(fd, kNeverCancelled, static_cast<std::size_t>(st.st_size));
  if (!bytes) return fail(bytes.error());
  return decode_by_byte_order_mark(std::move(bytes).value());
}

}  // namespace tw::search
