// Large answer bodies waiting for the page to take them by the web extension's road: each one in a
// shared-memory file under a fresh token, taken at most once.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/mutex.h"

namespace tw {

// Bodies from this size on go by shared memory when the page can take them; smaller ones are not worth the
// extra round trip.
inline constexpr size_t kSharedBodyMinSize = size_t{1} << 20;

class SharedBodies {
 public:
  struct Body {
    int fd;  // read-only, sealed; the taker closes it
    uint64_t size;
  };

  SharedBodies() = default;
  SharedBodies(const SharedBodies&) = delete;
  SharedBodies& operator=(const SharedBodies&) = delete;
  ~SharedBodies();

  // The token of a shared-memory file holding the bytes; none when no such file can be made (the caller
  // then sends the bytes by the stream).
  std::optional<std::string> put(std::string_view bytes);
  // The body under the token, handed over once.
  std::optional<Body> take(std::string_view token);

  // A page that never takes its bodies holds at most this many; the oldest one goes first.
  static constexpr size_t kMaxWaiting = 4;

 private:
  Mutex mu_;
  std::deque<std::pair<std::string, Body>> waiting_ TW_GUARDED_BY(mu_);
};

}  // namespace tw
