/*
 * Checks for a newer release and installs it on request, with the slow steps on blocking threads.
 * Both commands build an environment with the HTTP client, executable path and flush, then run a
 * shared routine that takes it as a parameter. One process-wide flag lets a single check or
 * install run at a time. An install looks for the release again itself, so it doesn't depend on an
 * earlier check.
 */
#include "app/commands/update_commands.h"

#include <unistd.h>

#include <atomic>

#include "app/app_info.h"
#include "app/shell_state.h"
#include "app/update/updater.h"
#include "config/app_context.h"
#include "store/autosave_save.h"

namespace tw {
namespace {

// Errors are objects with a fixed code beside the message, so the page can tell the cases apart
// without reading the text.
Answer update_error(const std::string& code, const std::string& message) {
  Json e = Json::object();
  e["code"] = code;
  e["message"] = message;
  return Answer::error(std::move(e));
}

// Holds the process-wide flag for one operation; releases it on every way out.
class UpdateOperation {
 public:
  UpdateOperation(std::shared_ptr<UpdateOperationState> state, uint8_t kind) : state_(std::move(state)) {
    uint8_t idle = 0;
    // The exchange succeeds only from 0, so a check (1) and an install (2) shut each other out as
    // well as themselves. A null state also counts as not held, and the caller answers busy.
    held_ = state_ && state_->state.compare_exchange_strong(idle, kind);
  }
  ~UpdateOperation() {
    // An operation that was refused must not reset the flag, or it would release the one still
    // running.
    if (held_) state_->state.store(0);
  }
  // A copy would clear the flag a second time, perhaps while another operation holds it.
  UpdateOperation(const UpdateOperation&) = delete;
  UpdateOperation& operator=(const UpdateOperation&) = delete;
  bool held() const { return held_; }

 private:
  std::shared_ptr<UpdateOperationState> state_;
  bool held_ = false;
};

Answer busy() { return update_error("busy", "Another update operation is already in progress."); }

// Settings in the environment take precedence over those from the app's context.
Result<Updater> make_updater(App& app, const UpdateEnvironment& env) {
  return Updater::create(env.settings ? *env.settings : updater_settings(app.context()), app.context().package.version,
                         *env.http, env.executable);
}

}  // namespace

const std::filesystem::path& running_executable() {
  // Read once: after an install renamed the new file over it, the link names "<path> (deleted)".
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path, which is then kept for the life of the process.
    return ec ? std::filesystem::path() : link;
  }();
  return path;
}

Task<Answer> check_for_updates_with(App& app, UpdateEnvironment env) {
  // This local lives in the coroutine frame, so the flag stays held across the awaits until the
  // routine ends.
  UpdateOperation operation(app.state<UpdateOperationState>(), 1);
  if (!operation.held()) co_return busy();
  std::string current = version_text(app.context().package.version);
  auto updater = make_updater(app, env);
  if (!updater) co_return update_error("updater-configuration", "Failed to create updater client: " + updater.error().message);
  auto checked = co_await app.runtime().blocking("update check task", [&] { return updater->check(); });
  // Folds a failure of the check itself into the outer result, which covers running the task, so
  // one test below handles both.
  if (checked.ok() && !checked->ok()) checked = fail(checked->error());
  if (!checked) co_return update_error("check-failed", "Failed to check for updates: " + checked.error().message);
  const auto& release = checked->value();
  Json out = Json::object();
  // An empty release is a successful answer here, though the install treats it as an error.
  if (!release) {
    out["status"] = "up-to-date";
    out["message"] = "Tarnwick is up to date.";
    out["current_version"] = current;
  } else {
    out["status"] = "available";
    out["message"] = "Tarnwick " + release->version + " is available.";
    out["current_version"] = current;
    out["version"] = release->version;
    out["published_at"] = release->published_at ? Json(*release->published_at) : Json(nullptr);
  }
  co_return Answer::ok(std::move(out));
}

// Runs check, download, flush and install in that order, and the first failure ends it with its
// own code.
Task<Answer> install_available_update_with(App& app, std::string window, UpdateEnvironment env) {
  UpdateOperation operation(app.state<UpdateOperationState>(), 2);
  if (!operation.held()) co_return busy();
  auto updater = make_updater(app, env);
  if (!updater) co_return update_error("updater-configuration", "Failed to create updater client: " + updater.error().message);
  auto checked = co_await app.runtime().blocking("update check task", [&] { return updater->check(); });
  if (checked.ok() && !checked->ok()) checked = fail(checked->error());
  if (!checked) co_return update_error("check-failed", "Failed to check for updates: " + checked.error().message);
  if (!checked->value()) co_return update_error("no-update", "No update is currently available.");
  Release release = *checked->value();

  auto package = co_await app.runtime().blocking("update download task", [&] { return updater->download(release); });
  if (package.ok() && !package->ok()) package = fail(package->error());
  if (!package) co_return update_error("download-failed", "Failed to download update " + release.version + ": " + package.error().message);

  // Saving comes after the download, so a failed download doesn't trigger a save, and before the
  // install, so a failed save leaves the executable untouched.
  auto flushed = co_await env.flush(app, window);
  if (!flushed) co_return update_error("save-failed", flushed.error().message);

  auto installed = co_await app.runtime().blocking("update install task", [&] { return updater->install(package->value()); });
  if (installed.ok() && !installed->ok()) installed = fail(installed->error());
  if (!installed) co_return update_error("install-failed", "Failed to install update " + release.version + ": " + installed.error().message);

  Json out = Json::object();
  out["version"] = release.version;
  out["message"] = "Tarnwick " + release.version + " has been installed. Restart the app when convenient to use the update.";
  co_return Answer::ok(std::move(out));
}

namespace {

// The environment holds a plain pointer to this client, so it must outlive every operation; a
// static does.
CurlHttpClient& http_client() {
  static CurlHttpClient client;
  return client;
}

// The environment is a named local: GCC 12 destroys a temporary built inside a co_await expression twice.
Task<Answer> check_for_updates(App& app, Request&) {
  // The flush is left empty because a check never calls it.
  UpdateEnvironment env{&http_client(), running_executable(), nullptr, std::nullopt};
  co_return co_await check_for_updates_with(app, std::move(env));
}

// The window's unsaved vellum is saved the way closing saves it, but the window stays.
Task<Status> flush_before_install(App& app, const std::string& window) { return close_flush(app, window); }

Task<Answer> install_available_update(App& app, Request& req) {
  UpdateEnvironment env{&http_client(), running_executable(), flush_before_install, std::nullopt};
  // The name is copied so that the routine owns its own string across the awaits.
  std::string window = req.window;
  co_return co_await install_available_update_with(app, std::move(window), std::move(env));
}

constexpr Command kCommands[] = {
    async_command("check_for_updates", check_for_updates),
    async_command("install_available_update", install_available_update),
};

}  // namespace

std::span<const Command> update_commands() { return kCommands; }

}  // namespace tw
