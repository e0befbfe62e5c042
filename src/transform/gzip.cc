// gzip members over zlib's raw deflate: the header and trailer are written and read here, so that the
// bytes written are fixed (OS 255, no time stamp) and each fault of a read gets its own description.
#include <zlib.h>

#include <limits>
#include <memory>

#include "transform/codecs.h"

namespace tw::transform {
namespace {

// The step for input taken by the compressor, for its output buffer and for one read of the
// decompressor.
constexpr std::size_t kChunk = 65'536;
constexpr std::size_t kInputBuffer = 32'768;
constexpr unsigned char kHeader[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF};

// Lowest byte first, as the gzip trailer needs: 0x01020304 is appended as 04 03 02 01.
void put_le32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

uint32_t get_le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The result carries no bytes, so output gathered before a failure is dropped with the caller's
// own result.
GzipResult failed(std::string message) {
  GzipResult r;
  r.status = GzipResult::Status::Failed;
  r.message = std::move(message);
  return r;
}

GzipResult cancelled_result() {
  GzipResult r;
  r.status = GzipResult::Status::Cancelled;
  return r;
}

struct DeflateEnd {
  void operator()(z_stream* s) const { deflateEnd(s); }
};
struct InflateEnd {
  void operator()(z_stream* s) const { inflateEnd(s); }
};

// zlib sets msg just for some errors; zError supplies a general text for the code otherwise.
std::string zlib_description(const z_stream& s, int code) {
  return s.msg ? std::string(s.msg) : std::string(zError(code));
}

// The compressed bytes as the reader takes them in: handed over in steps of at most 32,768 bytes.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}

  // Counts bytes handed over, not bytes decoded, so progress moves in whole steps. The rule is
  // pos_ <= filled_ <= bytes_.size().
  std::size_t consumed() const { return filled_; }
  std::size_t available() const { return filled_ - pos_; }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_; }
  void advance(std::size_t n) { pos_ += n; }
  // Takes in the next step when the buffer is used up; false at the end of the bytes.
  bool refill() {
    if (available() > 0) return true;
    if (filled_ == bytes_.size()) return false;
    // With 40,000 bytes the first call moves filled_ to 32,768, the second to 40,000, and the
    // third reports the end.
    filled_ = std::min(bytes_.size(), filled_ + kInputBuffer);
    return true;
  }
  // Exactly `n` bytes, refilling as needed; false when the bytes end first.
  bool take(std::size_t n, std::string* into) {
    // Asking for zero bytes succeeds even at the end of the input, so an empty extra field needs
    // no special case. Bytes appended before a failure stay in `into`.
    while (n > 0) {
      if (!refill()) return false;
      const std::size_t k = std::min(n, available());
      if (into) into->append(reinterpret_cast<const char*>(data()), k);
      advance(k);
      n -= k;
    }
    return true;
  }
  bool take_zero_terminated(std::string* into) {
    for (;;) {
      if (!refill()) return false;
      const unsigned char c = *data();
      // The zero itself is kept as well, because the header checksum covers it.
      if (into) into->push_back(static_cast<char>(c));
      advance(1);
      if (c == 0) return true;
    }
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
};

constexpr char kBadHeader[] = "invalid gzip header";
constexpr char kCorruptDeflate[] = "corrupt deflate stream";
constexpr char kBadChecksum[] = "corrupt gzip stream does not have a matching checksum";
constexpr char kTruncated[] = "unexpected end of gzip stream";

// RFC 1952 header with its optional fields; nothing on success, else the reader's description.
const char* read_header(Input& in) {
  // Gathers each header byte in order, since the optional checksum is computed over all that
  // precedes it.
  std::string header;
  if (!in.take(10, &header)) return kBadHeader;
  const auto* h = reinterpret_cast<const unsigned char*>(header.data());
  // The top three flag bits are reserved; a member that sets one may hold fields this reader can't
  // skip, so it is refused.
  if (h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & 0xE0) != 0) return kBadHeader;
  const unsigned char flags = h[3];
  if (flags & 0x04) {
    std::string length;
    if (!in.take(2, &length)) return kBadHeader;
    header += length;
    const auto* l = reinterpret_cast<const unsigned char*>(length.data());
    // The length is little-endian: bytes 05 01 mean 0x0105, so 261 bytes follow.
    if (!in.take(std::size_t{l[0]} | (std::size_t{l[1]} << 8), &header)) return kBadHeader;
  }
  // The name comes before the comment in the format, so these two tests must keep their order.
  if ((flags & 0x08) && !in.take_zero_terminated(&header)) return kBadHeader;
  if ((flags & 0x10) && !in.take_zero_terminated(&header)) return kBadHeader;
  if (flags & 0x02) {
    // Read into its own string, so that the checksum is not part of the bytes it is compared with.
    // The low 16 bits of the CRC-32 are what is stored.
    std::string crc;
    if (!in.take(2, &crc)) return kBadHeader;
    const auto* c = reinterpret_cast<const unsigned char*>(crc.data());
    const uint32_t want = uint32_t{c[0]} | (uint32_t{c[1]} << 8);
    const uLong got = crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
    if ((got & 0xFFFF) != want) return kBadHeader;
  }
  return nullptr;
}

}  // namespace

GzipResult gzip_compress(std::string_view data, const std::function<bool(std::size_t)>& before_chunk) {
  z_stream s{};
  // Negative window bits select raw deflate, without zlib's own header and trailer, which would
  // not fit inside a gzip member.
  if (int rc = deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); rc != Z_OK) {
    return failed("Gzip compression failed: " + zlib_description(s, rc));
  }
  // Set up after a successful init, so that each later return, cancelled or failed, releases
  // zlib's state.
  std::unique_ptr<z_stream, DeflateEnd> guard(&s);
  GzipResult result;
  std::string& out = result.bytes;
  out.assign(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
  uLong crc = crc32(0, nullptr, 0);
  auto buffer = std::make_unique<unsigned char[]>(kChunk);
  // Drains deflate for the input now set. A completely full buffer may mean more output is
  // waiting, so the loop goes on until some room is left.
  auto pump = [&](int flush) -> int {
    int rc = Z_OK;
    do {
      s.next_out = buffer.get();
      s.avail_out = static_cast<uInt>(kChunk);
      rc = deflate(&s, flush);
      if (rc == Z_STREAM_ERROR) return rc;
      out.append(reinterpret_cast<const char*>(buffer.get()), kChunk - s.avail_out);
    } while (s.avail_out == 0);
    return rc;
  };
  // before_chunk gets the offset the step will reach and cancels by returning true: 150,000 bytes
  // report 65,536, 131,072 and 150,000. Empty data skips the loop and still yields a valid member.
  for (std::size_t offset = 0; offset < data.size(); offset += kChunk) {
    const std::size_t end = std::min(data.size(), offset + kChunk);
    if (before_chunk && before_chunk(end)) return cancelled_result();
    const auto* chunk = reinterpret_cast<const Bytef*>(data.data() + offset);
    const auto length = static_cast<uInt>(end - offset);
    crc = crc32(crc, chunk, length);
    s.next_in = const_cast<Bytef*>(chunk);
    s.avail_in = length;
    // Z_BUF_ERROR is no failure here: it arises when the output filled the buffer exactly and the
    // extra call had nothing left to do.
    if (int rc = pump(Z_NO_FLUSH); rc == Z_STREAM_ERROR) {
      return failed("Gzip compression failed: " + zlib_description(s, rc));
    }
  }
  s.next_in = nullptr;
  s.avail_in = 0;
  if (int rc = pump(Z_FINISH); rc != Z_STREAM_END) {
    return failed("Gzip compression failed: " + zlib_description(s, rc));
  }
  put_le32(out, static_cast<uint32_t>(crc));
  // The format stores the size modulo 2^32, so 5 GiB is written as 1,073,741,824.
  put_le32(out, static_cast<uint32_t>(data.size() & 0xFFFFFFFFu));
  return result;
}

GzipResult gzip_decompress(std::string_view member, std::size_t limit, const std::function<bool()>& cancelled,
                           const std::function<void(std::size_t)>& after_read) {
  z_stream s{};
  if (int rc = inflateInit2(&s, -15); rc != Z_OK) {
    return failed("Gzip decompression failed: " + zlib_description(s, rc));
  }
  std::unique_ptr<z_stream, InflateEnd> guard(&s);
  Input in(member);
  bool header_read = false;
  bool finished = false;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t total = 0;
  GzipResult result;
  std::string& out = result.bytes;
  auto buffer = std::make_unique<unsigned char[]>(kChunk);

  // One read: up to 65,536 bytes, none only at the end of the member.
  auto read = [&](std::size_t& produced) -> const char* {
    produced = 0;
    // A read after the end produces nothing, which is how the loop below learns that the member is
    // complete.
    if (finished) return nullptr;
    if (!header_read) {
      if (const char* e = read_header(in)) return e;
      header_read = true;
    }
    s.next_out = buffer.get();
    s.avail_out = static_cast<uInt>(kChunk);
    // Goes on across input steps until the buffer is full or the stream ends. If the buffer fills
    // just before the end marker, the next read finds the marker, produces 0 bytes and still
    // checks the trailer.
    while (s.avail_out > 0) {
      if (!in.refill()) return kTruncated;
      s.next_in = const_cast<Bytef*>(in.data());
      s.avail_in = static_cast<uInt>(in.available());
      const int rc = inflate(&s, Z_NO_FLUSH);
      // inflate leaves in avail_in what it did not use; after the end of the stream those bytes
      // are the trailer and must stay in the input.
      in.advance(in.available() - s.avail_in);
      if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) return kCorruptDeflate;
      if (rc == Z_STREAM_END) {
        finished = true;
        break;
      }
    }
    produced = kChunk - s.avail_out;
    crc = crc32(crc, buffer.get(), static_cast<uInt>(produced));
    total += produced;
    // Checked before the last bytes are handed on, and after crc and total include them.
    if (finished) {
      std::string trailer;
      if (!in.take(8, &trailer)) return kTruncated;
      const auto* t = reinterpret_cast<const unsigned char*>(trailer.data());
      if (get_le32(t) != static_cast<uint32_t>(crc) || get_le32(t + 4) != static_cast<uint32_t>(total & 0xFFFFFFFFu)) {
        return kBadChecksum;
      }
    }
    return nullptr;
  };

  for (;;) {
    if (cancelled && cancelled()) return cancelled_result();
    std::size_t produced = 0;
    if (const char* e = read(produced)) return failed(std::string("Gzip decompression failed: ") + e);
    if (after_read) after_read(in.consumed());
    if (produced == 0) break;
    // Keeps the sum in the next test from wrapping round and slipping under the limit.
    if (produced > std::numeric_limits<std::size_t>::max() - out.size()) {
      return failed("Gzip output size overflowed the supported range.");
    }
    // Tested before the append, so the output never grows past the limit; reaching it exactly is
    // allowed.
    if (out.size() + produced > limit) return failed("Gzip output exceeds the 200 MB safety limit.");
    out.append(reinterpret_cast<const char*>(buffer.get()), produced);
  }
  return result;
}

}  // namespace tw::transform
