// The headless platform: records what the core sends to the page, and calls commands the way the
// bridge does, for tests and benchmarks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/bridge.h"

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
  // Waits for the answer; an error answer "timed out" after the timeout.
  Answer wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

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

// An application with the compiled-in context and recording events, as tests use it (setup not run).
std::unique_ptr<App> make_headless_app(std::shared_ptr<RecordingEvents> events = nullptr);

// Dispatches a request and waits for its answer.
CallResult call_command(App& app, const std::string& command, Json args = Json::object(),
                        const std::string& window = "main");

}  // namespace tw
