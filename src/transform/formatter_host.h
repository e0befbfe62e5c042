// The core's side of tarnwick-formatter: one warm host process shared by every run, one format at a time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/mutex.h"

namespace tw::transform {

struct HostAnswer {
  // Failed: the host, or the formatter on this input (a trap), not the text's syntax.
  enum class Kind { Text, Rejected, Cancelled, Failed };
  Kind kind;
  std::string text;  // the formatted text, the formatter's description of the error, or why the host failed
};

class FormatterHost {
 public:
  static FormatterHost& shared();

  // Formats `text` as `header` (JSON: formatter, file name or syntax, settings) asks. Runs wait their turn;
  // a cancel while waiting leaves the queue, a cancel while this run is formatted kills the host (started
  // again on the next use). A host that dies or outgrows its memory limit fails this run only, and so does
  // a formatter that traps: that host is stopped, so that the next run starts on a fresh one.
  HostAnswer format(std::string_view header, std::string_view text, const std::atomic<bool>& cancelled);

  // The running host's process id, or -1 (tests kill it to check recovery).
  pid_t pid() const { return pid_.load(); }
  void set_memory_limit(std::size_t bytes) { memory_limit_.store(bytes); }

  FormatterHost() = default;
  ~FormatterHost();
  FormatterHost(const FormatterHost&) = delete;
  FormatterHost& operator=(const FormatterHost&) = delete;

 private:
  // REQUIRES: the caller holds the turn (busy_).
  HostAnswer format_in_turn(std::string_view header, std::string_view text, const std::atomic<bool>& cancelled);
  std::string start();
  std::string stop(bool kill_first);  // answers how the host ended

  Mutex mutex_;
  std::condition_variable turn_;
  bool busy_ TW_GUARDED_BY(mutex_) = false;

  std::atomic<pid_t> pid_{-1};
  int fd_ = -1;
  // Measured: formatting 1.6 MB of JavaScript peaks at about 0.5 GiB, 1.8 MB of CSS at about 2.2 GiB.
  std::atomic<std::size_t> memory_limit_{std::size_t{4} << 30};
};

// Where tarnwick-formatter is: beside the running executable, else where the build put it.
std::string formatter_host_path();

}  // namespace tw::transform
