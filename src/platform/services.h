// Native services of the desktop that commands use. The GTK layer implements them on the main thread;
// the headless platform scripts or records them for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace tw {

struct FileDialogOptions {
  std::string owner_window;  // the dialog is modal to it
  std::string title;
  std::optional<std::filesystem::path> start_folder;
  std::optional<std::string> file_name;
};

// Blocking: callers run these on the blocking pool. None means cancelled.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::filesystem::path> pick_file(const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> save_file(const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& options) = 0;
};

struct ConfirmOptions {
  std::string owner_window;  // the dialog is modal to it
  std::string title;
  std::string message;  // plain text, shown as written
  std::string accept_label;
  std::string cancel_label;
};

// A native two-button question. Blocking: callers run it on the blocking pool.
class MessageDialogs {
 public:
  virtual ~MessageDialogs() = default;
  // True only when the accept button was chosen; the cancel button, closing the dialog or Escape give false.
  virtual bool confirm(const ConfirmOptions& options) = 0;
};

// Blocking: replaces the clipboard's content with plain text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Status write_text(const std::string& text) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_path(const std::filesystem::path& path) = 0;
  // Shows the file selected in the file manager, else opens its folder.
  virtual Status reveal(const std::filesystem::path& path) = 0;
};

class Windows {
 public:
  virtual ~Windows() = default;
  // Destroys the window without asking the page (the core decided it may close).
  virtual void destroy(const std::string& window) = 0;
  // Shows, raises and focuses the window.
  virtual void focus(const std::string& window) = 0;
  // True while the window exists (opened and not yet destroyed). Safe from any thread.
  virtual bool exists(const std::string& window) const = 0;
};

struct PlatformServices {
  Dialogs* dialogs = nullptr;
  Clipboard* clipboard = nullptr;
  Opener* opener = nullptr;
  Windows* windows = nullptr;
  MessageDialogs* messages = nullptr;
};

}  // namespace tw
