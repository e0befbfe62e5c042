/*
 * Checks how SharedBodies hands out a body: put stores the bytes under a token, and take gives
 * them up once as a file descriptor and a size. The descriptor is then the taker's to close.
 */
#include "platform/shared_body.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

std::string read_back(const SharedBodies::Body& body) {
  // pread takes its own offset, so reading back does not move the file position and can be
  // repeated.
  std::string out(body.size, '\0');
  EXPECT_EQ(pread(body.fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  return out;
}

TEST(SharedBodies, ABodyIsTakenOnceWithItsBytesAndCannotBeChangedByTheTaker) {
  SharedBodies bodies;
  std::string bytes(3 << 20, 'x');
  // The NUL in front and the different last byte would expose a body cut short or handled as a C
  // string.
  bytes[0] = '\0', bytes.back() = 'z';
  auto token = bodies.put(bytes);
  ASSERT_TRUE(token.has_value());
  EXPECT_FALSE(bodies.take("another token").has_value());
  auto body = bodies.take(*token);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size, bytes.size());
  EXPECT_EQ(read_back(*body), bytes);
  // The web process gets the same file: sealed, it can neither write nor map it for writing.
  EXPECT_LT(pwrite(body->fd, "y", 1, 0), 0);
  EXPECT_EQ(mmap(nullptr, body->size, PROT_READ | PROT_WRITE, MAP_SHARED, body->fd, 0), MAP_FAILED);
  EXPECT_NE(ftruncate(body->fd, 1), 0);
  // The same protection flags work with MAP_PRIVATE, because writes then go to copied pages and
  // not to the sealed file.
  void* own = mmap(nullptr, body->size, PROT_READ | PROT_WRITE, MAP_PRIVATE, body->fd, 0);
  ASSERT_NE(own, MAP_FAILED);
  static_cast<char*>(own)[0] = 'w';  // a private copy of the page, the file keeps its byte
  munmap(own, body->size);
  EXPECT_EQ(read_back(*body)[0], '\0');
  close(body->fd);
  EXPECT_FALSE(bodies.take(*token).has_value());
}

TEST(SharedBodies, BodiesNeverTakenAreDroppedOldestFirst) {
  SharedBodies bodies;
  std::vector<std::string> tokens;
  // The loop puts kMaxWaiting + 1 bodies, one too many, so just the body of tokens[0] has to go.
  for (size_t i = 0; i <= SharedBodies::kMaxWaiting; ++i) tokens.push_back(*bodies.put(std::to_string(i)));
  EXPECT_FALSE(bodies.take(tokens[0]).has_value());
  for (size_t i = SharedBodies::kMaxWaiting; i >= 1; --i) {
    auto body = bodies.take(tokens[i]);
    ASSERT_TRUE(body.has_value()) << i;
    EXPECT_EQ(read_back(*body), std::to_string(i));
    close(body->fd);
  }
}

}  // namespace
}  // namespace tw
