/*
 * Stands in for the page and the desktop: what the core emits or asks for is appended to lists
 * that a test reads back as copies. A test makes an app, queues dialog answers, sends a request
 * whose responder writes into an AnswerSlot, and waits on that slot. Recorders and slots lock a
 * mutex around their state, so core threads can write while the test thread reads. Scripted
 * answers must be queued before the core asks, because an empty script answers at once instead of
 * waiting.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/app_context.h"

namespace tw {

void RecordingEvents::emit(const std::string& event, const Json& payload, const std::string& window) {
  std::lock_guard lock(mu_);
  events_.push_back({event, payload, window});
  cv_.notify_all();
}

void RecordingEvents::channel_send(const std::string& window, uint64_t channel_id, const Json& message) {
  std::lock_guard lock(mu_);
  channel_.push_back({window, channel_id, message});
  cv_.notify_all();
}

std::vector<RecordingEvents::Emitted> RecordingEvents::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<RecordingEvents::ChannelMessage> RecordingEvents::channel_messages() const {
  std::lock_guard lock(mu_);
  return channel_;
}

// The predicate scans the whole list and runs before the first sleep, so an event emitted before
// this call also counts and returns true immediately.
bool RecordingEvents::wait_for_event(const std::string& event, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] {
    for (const auto& e : events_)
      if (e.event == event) return true;
    return false;
  });
}

Responder::Sink AnswerSlot::sink() {
  // The sink holds its own reference to the shared state, so an answer that arrives after the slot
  // is gone, say after a timeout, still writes to live memory.
  auto shared = shared_;
  return [shared](Answer a) {
    std::lock_guard lock(shared->mu);
    shared->answer = std::move(a);
    shared->ready = true;
    shared->cv.notify_all();
  };
}

bool AnswerSlot::ready() const {
  std::lock_guard lock(shared_->mu);
  return shared_->ready;
}

Answer AnswerSlot::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mu);
  // A timeout leaves the shared state untouched, so a late answer can still be fetched by another
  // wait.
  if (!shared_->cv.wait_for(lock, timeout, [&] { return shared_->ready; }))
    return Answer::error("timed out");
  return std::move(shared_->answer);
}

Request make_request(const std::string& command, Json args, AnswerSlot& slot, const std::string& window) {
  Request req;
  req.command = command;
  req.window = window;
  req.body = std::move(args);
  req.responder = Responder(command, slot.sink());
  return req;
}

Request make_request_from_text(const std::string& command, std::string_view body, AnswerSlot& slot,
                               const std::string& window) {
  ParsedBody parsed = parse_request_body(body);
  Request req = make_request(command, std::move(parsed.value), slot, window);
  req.repeated_members = std::move(parsed.repeated_members);
  return req;
}

std::unique_ptr<App> make_headless_app(std::shared_ptr<RecordingEvents> events) {
  // Built on the first call and shared by every later app; being static, it outlives the pointer
  // handed to set_context. A context that can't be built ends the process, since no test could
  // run.
  static const AppContext context = [] {
    auto built = build_context(embedded_page());
    if (!built) {
      std::fprintf(stderr, "%s\n", built.error().message.c_str());
      std::abort();
    }
    return std::move(built).value();
  }();
  auto app = std::make_unique<App>(events ? std::move(events) : std::make_shared<RecordingEvents>());
  app->set_context(&context);
  auto services = std::make_shared<HeadlessServices>();
  // The first pointer refers to a member inside the object that the second argument owns, and
  // headless_services later casts that owner back.
  app->set_services(&services->services, services);
  return app;
}

HeadlessServices& headless_services(const App& app) {
  // The cast is unchecked: the app must have a HeadlessServices as its services owner.
  return *static_cast<HeadlessServices*>(app.services_owner().get());
}

Status HeadlessServices::RecordingClipboard::write_text(const std::string& text) {
  std::lock_guard lock(mu_);
  // An armed failure is used up by one write, and the refused text is not recorded.
  if (fail_next_) {
    std::string message = std::move(*fail_next_);
    fail_next_.reset();
    return fail(message);
  }
  writes_.push_back(text);
  return {};
}

std::vector<std::string> HeadlessServices::RecordingClipboard::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

void HeadlessServices::RecordingClipboard::fail_next(std::string message) {
  std::lock_guard lock(mu_);
  fail_next_ = std::move(message);
}

void HeadlessServices::ScriptedDialogs::script(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

std::vector<FileDialogOptions> HeadlessServices::ScriptedDialogs::asked() const {
  std::lock_guard lock(mu_);
  return asked_;
}

std::optional<std::filesystem::path> HeadlessServices::ScriptedDialogs::next(const FileDialogOptions& o) {
  std::lock_guard lock(mu_);
  // Recorded before the script is consulted, so cancelled dialogs show up too. File, save and
  // folder dialogs share one queue: after script(a) and script(nullopt), the first gets a, the
  // second and third are cancelled.
  asked_.push_back(o);
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void HeadlessServices::ScriptedMessages::script(bool accept) {
  std::lock_guard lock(mu_);
  answers_.push_back(accept);
}

std::vector<ConfirmOptions> HeadlessServices::ScriptedMessages::asked() const {
  std::lock_guard lock(mu_);
  return asked_;
}

bool HeadlessServices::ScriptedMessages::confirm(const ConfirmOptions& options) {
  std::lock_guard lock(mu_);
  asked_.push_back(options);
  if (answers_.empty()) return false;
  const bool accept = answers_.front();
  answers_.pop_front();
  return accept;
}

Status HeadlessServices::RecordingOpener::record(std::string what) {
  std::lock_guard lock(mu_);
  opened_.push_back(std::move(what));
  return {};
}

std::vector<std::string> HeadlessServices::RecordingOpener::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

void HeadlessServices::RecordingWindows::record(std::string what) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(what));
}

bool HeadlessServices::RecordingWindows::exists(const std::string& w) const {
  std::lock_guard lock(mu_);
  // Existence is derived from the call log: after "destroy:main", main stays gone, while
  // "focus:main" changes nothing.
  return std::find(calls_.begin(), calls_.end(), "destroy:" + w) == calls_.end();
}

std::vector<std::string> HeadlessServices::RecordingWindows::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

}  // namespace tw
