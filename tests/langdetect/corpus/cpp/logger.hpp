/*
 * One shared log file, opened for appending on first use, with a mutex that keeps lines from
 * different threads whole.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <fstream>

class Logger {
 public:
  static Logger& instance() {
    static Logger logger;
    return logger;
  }

  void write(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
  }

 private:
  Logger() : out_("app.log", std::ios::app) {}
  std::mutex mutex_;
  std::ofstream out_;
};
