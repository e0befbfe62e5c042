// The headless platform: records what the core sends to the page, and calls commands the way the
// bridge does, for tests and benchmarks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <deque>
#include <filesystem>
#include <optional>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/services.h"

namespace tw {

class RecordingEvents : public EventSink {
 public:
  struct Emitted {
    std::string event;
    Json payload;
    std::string window;
  };
  struct ChannelMessage {
    std::string window;
    uint64_t channel;
    Json message;
  };

  void emit(const std::string& event, const Json& payload, const std::string& window) override;
  void channel_send(const std::string& window, uint64_t channel_id, const Json& message) override;

  std::vector<Emitted> events() const;
  std::vector<ChannelMessage> channel_messages() const;
  // Waits until an event of that name was emitted; false after the timeout.
  bool wait_for_event(const std::string& event, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Emitted> events_;
  std::vector<ChannelMessage> channel_;
};

// The result of one call: whether the dispatcher knew the command, and the answer.
struct CallResult {
  bool handled = false;
  Answer answer;
};

// A pending answer that a test can wait for.
class AnswerSlot {
 public:
  Responder::Sink sink();
  bool ready() const;
  // Waits for the answer; an error answer "timed out" after the timeout, which only catches a hang: under
  // ThreadSanitizer beside a loaded CPU an 8 MiB transformation took over 30 s.
  // The answer is moved out: wait once.
  Answer wait(std::chrono::milliseconds timeout = std::chrono::minutes(10)) const;

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    Answer answer;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Builds a request the way the bridge does.
Request make_request(const std::string& command, Json args, AnswerSlot& slot,
                     const std::string& window = "main");

// Builds a request from a JSON body text, read the way the bridge reads it (members given twice noted).
Request make_request_from_text(const std::string& command, std::string_view body, AnswerSlot& slot,
                               const std::string& window = "main");

// Native services that record what the core asked of them; dialogs answer from a script.
struct HeadlessServices {
  class RecordingClipboard : public Clipboard {
   public:
    Status write_text(const std::string& text) override;
    std::vector<std::string> writes() const;
    void fail_next(std::string message);

   private:
    mutable std::mutex mu_;
    std::vector<std::string> writes_;
    std::optional<std::string> fail_next_;
  };
  class ScriptedDialogs : public Dialogs {
   public:
    // Each dialog takes the next scripted answer; none (cancelled) when the script is empty.
    void script(std::optional<std::filesystem::path> answer);
    std::vector<FileDialogOptions> asked() const;
    std::optional<std::filesystem::path> pick_file(const FileDialogOptions& o) override { return next(o); }
    std::optional<std::filesystem::path> save_file(const FileDialogOptions& o) override { return next(o); }
    std::optional<std::filesystem::path> pick_folder(const FileDialogOptions& o) override { return next(o); }

   private:
    std::optional<std::filesystem::path> next(const FileDialogOptions& o);
    mutable std::mutex mu_;
    std::deque<std::optional<std::filesystem::path>> answers_;
    std::vector<FileDialogOptions> asked_;
  };
  // Each question takes the next scripted answer; false (cancelled) when the script is empty.
  class ScriptedMessages : public MessageDialogs {
   public:
    void script(bool accept);
    std::vector<ConfirmOptions> asked() const;
    bool confirm(const ConfirmOptions& options) override;

   private:
    mutable std::mutex mu_;
    std::deque<bool> answers_;
    std::vector<ConfirmOptions> asked_;
  };
  class RecordingOpener : public Opener {
   public:
    Status open_url(const std::string& url) override { return record("url:" + url); }
    Status open_path(const std::filesystem::path& p) override { return record("path:" + p.string()); }
    Status reveal(const std::filesystem::path& p) override { return record("reveal:" + p.string()); }
    std::vector<std::string> opened() const;

   private:
    Status record(std::string what);
    mutable std::mutex mu_;
    std::vector<std::string> opened_;
  };
  class RecordingWindows : public Windows {
   public:
    void destroy(const std::string& w) override { record("destroy:" + w); }
    void focus(const std::string& w) override { record("focus:" + w); }
    // Every window exists until it is destroyed.
    bool exists(const std::string& w) const override;
    std::vector<std::string> calls() const;

   private:
    void record(std::string what);
    mutable std::mutex mu_;
    std::vector<std::string> calls_;
  };

  RecordingClipboard clipboard;
  ScriptedDialogs dialogs;
  RecordingOpener opener;
  RecordingWindows windows;
  ScriptedMessages messages;
  PlatformServices services{&dialogs, &clipboard, &opener, &windows, &messages};
};

// The headless services of an application made by make_headless_app.
HeadlessServices& headless_services(const App& app);

// An application with the compiled-in context and recording events, as tests use it (setup not run).
std::unique_ptr<App> make_headless_app(std::shared_ptr<RecordingEvents> events = nullptr);

// Dispatches a request over the program's commands (command_table) and waits for its answer.
CallResult call_command(App& app, const std::string& command, Json args = Json::object(),
                        const std::string& window = "main");

}  // namespace tw
