/*
 * Keeps byte strings in sealed in-memory files until their token is presented. A put writes and
 * seals the file, then queues its descriptor under a new token; a take removes the entry and
 * passes the descriptor on. Writing happens before the lock is taken, so a large body does not
 * hold up other callers.
 */
#include "platform/shared_body.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/invoke_key.h"

namespace tw {
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

SharedBodies::~SharedBodies() {
  for (auto& [token, body] : waiting_) ::close(body.fd);
}

std::optional<std::string> SharedBodies::put(std::string_view bytes) {
  int fd = memfd_create("tarnwick-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  // Sealed, the web process can neither change the bytes under the core nor shrink the file under its mapping.
  if (!write_all(fd, bytes) ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::string token = new_invoke_key();
  MutexLock lock(mu_);
  // One entry leaves before one enters, so the size never passes four: a fifth put closes the
  // first body, whose token then finds nothing.
  if (waiting_.size() == kMaxWaiting) {
    ::close(waiting_.front().second.fd);
    waiting_.pop_front();
  }
  waiting_.emplace_back(token, Body{fd, bytes.size()});
  return token;
}

std::optional<SharedBodies::Body> SharedBodies::take(std::string_view token) {
  MutexLock lock(mu_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->first != token) continue;
    Body body = it->second;
    // Erasing closes nothing, so the descriptor now belongs to the caller, its offset still at the
    // end of the bytes.
    waiting_.erase(it);
    return body;
  }
  return std::nullopt;
}

}  // namespace tw
