/*
 * Hands each format request to a separate process over a socket pair and waits for its answer,
 * watching for cancellation and memory use. A call to format takes the turn; format_in_turn then
 * starts a process if none is running, writes one frame, polls, and reads one frame back. The
 * descriptor and the process id are set and cleared as a pair, and a child is reaped before its id
 * is forgotten for good. fd_ has no lock of its own, so a run may touch it just while it holds the
 * turn.
 */
#include "transform/formatter_host.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

#include "transform/host/protocol.h"

extern char** environ;

namespace tw::transform {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// The second field of statm counts resident pages: 1,000 pages of 4,096 bytes give 4,096,000. If
// the file can't be read the result is 0, which passes the memory check.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::string describe_exit(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "unknown status";
}

}  // namespace

std::string formatter_host_path() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink adds no terminating zero, so n is the length. Keeping the last slash turns /a/b/app
  // into /a/b/tarnwick-formatter.
  if (n > 0) {
    std::string self(buffer.data(), static_cast<std::size_t>(n));
    const std::string beside = self.substr(0, self.rfind('/') + 1) + "tarnwick-formatter";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
#ifdef TARNWICK_FORMATTER_BUILD_PATH
  return TARNWICK_FORMATTER_BUILD_PATH;
#else
  return "tarnwick-formatter";
#endif
}

FormatterHost& FormatterHost::shared() {
  static FormatterHost* host = new FormatterHost();  // lives to the end of the process; its host exits on EOF
  return *host;
}

FormatterHost::~FormatterHost() { stop(true); }

HostAnswer FormatterHost::format(std::string_view header, std::string_view text, const std::atomic<bool>& cancelled) {
  {
    UniqueMutexLock lock(mutex_);
    while (busy_) {
      if (cancelled.load(std::memory_order_relaxed)) return {HostAnswer::Kind::Cancelled, {}};
      // Wakes after 20 ms even without a notification, because setting cancelled does not signal
      // turn_.
      lock.wait_until(turn_, std::chrono::steady_clock::now() + kPollInterval);
    }
    busy_ = true;
  }
  // Runs without the mutex, so that waiting callers can still wake and see their own cancellation;
  // busy_ alone keeps them out.
  HostAnswer answer = format_in_turn(header, text, cancelled);
  {
    MutexLock lock(mutex_);
    busy_ = false;
  }
  turn_.notify_one();
  return answer;
}

std::string FormatterHost::start() {
  const std::string path = formatter_host_path();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return std::string("cannot create its pipe: ") + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // One socket is both input and output of the child. dup2 leaves close-on-exec off on the copies,
  // while the parent's end closes at exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  char* argv[] = {const_cast<char*>("tarnwick-formatter"), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end too, a read on fds[0] would see no end of file when the child
  // dies.
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    return "cannot start " + path + ": " + std::strerror(error);
  }
  fd_ = fds[0];
  pid_.store(pid);
  return {};
}

std::string FormatterHost::stop(bool kill_first) {
  const pid_t pid = pid_.exchange(-1);
  // Closed before the wait: a host that is not killed exits on this end of input, and waitpid
  // would otherwise block.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid <= 0) return {};
  if (kill_first) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return describe_exit(status);
}

HostAnswer FormatterHost::format_in_turn(std::string_view header, std::string_view text,
                                         const std::atomic<bool>& cancelled) {
  // A host that ended while idle is started again before the run; one that ends from here on fails the run.
  if (fd_ >= 0) {
    int status = 0;
    // WNOHANG gives 0 while the host still runs. A match means it has been reaped, so its id must
    // not be used again.
    if (waitpid(pid_.load(), &status, WNOHANG) == pid_.load()) {
      close(fd_);
      fd_ = -1;
      pid_.store(-1);
    }
  }
  if (fd_ < 0) {
    if (std::string error = start(); !error.empty()) {
      return {HostAnswer::Kind::Failed, "The formatter could not be started: " + error + "."};
    }
  }
  if (!host::write_frame(fd_, static_cast<uint32_t>(header.size()), header, text)) {
    if (cancelled.load(std::memory_order_relaxed)) {
      stop(true);
      return {HostAnswer::Kind::Cancelled, {}};
    }
    const std::string how = stop(true);
    return {HostAnswer::Kind::Failed, "The formatter stopped while formatting (" + how + ")."};
  }

  const std::size_t limit = memory_limit_.load();
  auto last_check = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(kPollInterval.count()));
    // A closed socket also counts as ready, so a host that dies ends the wait here and is reported
    // when read_all fails. A timeout or an interrupted poll goes on to the checks below.
    if (ready > 0) break;
    if (cancelled.load(std::memory_order_relaxed)) {
      stop(true);
      return {HostAnswer::Kind::Cancelled, {}};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check >= std::chrono::milliseconds(100)) {
      last_check = now;
      if (resident_bytes(pid_.load()) > limit) {
        stop(true);
        return {HostAnswer::Kind::Failed, "The formatter used more than " + std::to_string(limit >> 20) +
                                              " MiB of memory and was stopped."};
      }
    }
  }
  char head[8];
  std::string body;
  bool whole = host::read_all(fd_, head, sizeof head);
  if (whole) {
    body.assign(host::get_u32(head + 4), '\0');
    whole = host::read_all(fd_, body.data(), body.size());
  }
  if (!whole) {
    const std::string how = stop(true);  // a host that already died keeps its own exit status
    return {HostAnswer::Kind::Failed, "The formatter stopped while formatting (" + how + ")."};
  }
  const auto kind = static_cast<host::AnswerKind>(host::get_u32(head));
  if (kind == host::AnswerKind::Broken) {
    // The host lives on, but what the trap left behind (a module mid-call, gigabytes of its memory) goes with it.
    stop(true);
    return {HostAnswer::Kind::Failed, "The formatter failed on this input (" + body + ")."};
  }
  return {kind == host::AnswerKind::Text ? HostAnswer::Kind::Text : HostAnswer::Kind::Rejected, std::move(body)};
}

}  // namespace tw::transform
