// Dialogs that answer from a script instead of asking a user: each call takes the next answer
// (none means the user cancelled) and records the options it was shown with.
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/services.h"

namespace tw::testing {

class ScriptedDialogs : public Dialogs {
 public:
  void answer_next(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(path));
  }
  std::vector<FileDialogOptions> shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }

  std::optional<std::filesystem::path> pick_file(const FileDialogOptions& o) override { return next(o); }
  std::optional<std::filesystem::path> save_file(const FileDialogOptions& o) override { return next(o); }
  std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& o) override { return next(o); }

 private:
  std::optional<std::filesystem::path> next(const FileDialogOptions& options) {
    std::lock_guard lock(mu_);
    shown_.push_back(options);
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  mutable std::mutex mu_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<FileDialogOptions> shown_;
};

}  // namespace tw::testing
