/*
 * Takes an update from signed package to replaced program file, both through Updater and through
 * the commands built on it. TestSigner makes the signatures, publish() puts a manifest and a
 * package into an in-memory HTTP table, and run() blocks the test thread until a command's
 * coroutine has answered. The program to replace is a text file, so reading it back shows whether
 * an install happened. The commands share one operation flag that must be 0 again after an answer,
 * or the next is refused as busy. The loopback tests use curl and a local HTTPS server instead.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <fstream>
#include <latch>

#include "app/setup.h"
#include "app/shell_state.h"
#include "app/update/minisign.h"
#include "app/commands/update_commands.h"
#include "app/update/updater.h"
#include "config/app_context.h"
#include "platform/headless/headless.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

// A minisign key pair and signatures made here, so tests need no files from elsewhere.
struct TestSigner {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Goes into both the public key and the signatures, so two signers left at this default share an
  // id although their keys differ. A test that wants the "different key" error has to change it.
  std::string key_id = "12345678";

  TestSigner() {
    // sodium_init() answers 1 when an earlier signer has already set the library up, so only a
    // negative value is a failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_key() const {
    // Tag, id and key are 2 + 8 + 32 = 42 bytes, which encode to 56 characters. The two-line text
    // around them is then encoded once more as a whole, the form verify_minisign() is given here.
    std::string line = base64_encode("Ed" + key_id + std::string(reinterpret_cast<const char*>(pk), sizeof pk));
    return base64_encode("untrusted comment: minisign public key\n" + line + "\n");
  }
  std::string sign(const std::string& data, bool prehashed = false) const {
    std::string message = data;
    // In this mode the signature covers the 64-byte BLAKE2b digest instead of the data. The tag
    // "ED" in place of "Ed" tells the verifier to hash before it checks, so tag and message must
    // change together.
    if (prehashed) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<char*>(digest), sizeof digest);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    std::string sig_bytes(reinterpret_cast<char*>(sig), sizeof sig);
    std::string comment = "timestamp:1 file:tarnwick";
    // The second signature covers the 64 bytes of the first followed by the comment text without
    // its "trusted comment: " prefix, here 64 + 25 = 89 bytes. It ties the comment to this one
    // signature.
    std::string global_message = sig_bytes + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk);
    std::string file = "untrusted comment: signature\n" + base64_encode((prehashed ? "ED" : "Ed") + key_id + sig_bytes) +
                       "\ntrusted comment: " + comment + "\n" +
                       base64_encode(std::string(reinterpret_cast<char*>(global), sizeof global)) + "\n";
    return base64_encode(file);
  }
};

TEST(Minisign, VerifiesPlainAndPrehashedAndNamesWhatIsWrong) {
  TestSigner signer;
  std::string data = "the new program";
  EXPECT_TRUE(verify_minisign(data, signer.sign(data), signer.public_key()).ok());
  EXPECT_TRUE(verify_minisign(data, signer.sign(data, true), signer.public_key()).ok());
  EXPECT_EQ(verify_minisign("tampered", signer.sign(data), signer.public_key()).error().message,
            "The signature verification failed");
  TestSigner other;
  other.key_id = "87654321";
  EXPECT_EQ(verify_minisign(data, other.sign(data), signer.public_key()).error().message,
            "The signature was created with a different key than the one provided");
  EXPECT_FALSE(verify_minisign(data, "not base64!", signer.public_key()).ok());
}

TEST(Updater, PublishedAtLayout) {
  // The hour loses its leading zero, the fraction its trailing zeros down to one digit, and the
  // offset gains seconds. The time stays in its own offset: 19:05 at +02:30 is not turned into
  // 16:35 UTC.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-01T09:05:00Z", "2025-03-01 9:05:00.0 +00:00:00"},
      {"2025-03-01T19:05:07.250+02:30", "2025-03-01 19:05:07.25 +02:30:00"},
      {"2025-03-01T00:00:00.000-05:00", "2025-03-01 0:00:00.0 -05:00:00"},
  };
  for (auto [in, out] : cases) {
    auto t = parse_rfc3339(in);
    ASSERT_TRUE(t) << in;
    EXPECT_EQ(format_published_at(*t), out);
  }
  // The first has the right form but names a day that does not exist; the next two lack the time
  // and the offset.
  for (const char* bad : {"2025-02-30T00:00:00Z", "2025-03-01", "2025-03-01T09:05:00", "yesterday"})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(Updater, SemanticVersionOrder) {
  // Dereferences without a check, so only texts that parse may be passed.
  auto v = [](const char* s) { return *parse_semantic_version(s); };
  EXPECT_LT(compare_versions(v("0.4.0"), v("0.4.1")), 0);
  // Numbers compare by value: as text, "10" would come before "9". The same holds for the
  // pre-release parts 2 and 10 below, while build data after "+" does not count at all.
  EXPECT_LT(compare_versions(v("0.9.0"), v("0.10.0")), 0);
  EXPECT_LT(compare_versions(v("1.0.0-rc.1"), v("1.0.0")), 0);
  EXPECT_LT(compare_versions(v("1.0.0-alpha"), v("1.0.0-alpha.1")), 0);
  EXPECT_LT(compare_versions(v("1.0.0-2"), v("1.0.0-10")), 0);
  EXPECT_EQ(compare_versions(v("1.0.0+build"), v("1.0.0")), 0);
}

// An install renames a new file over the running program; the next install must replace the same path,
// not "<path> (deleted)". Run in a copy of this test program, which replaces its own file.
TEST(RunningExecutable, StaysThePathAfterTheFileIsReplaced) {
  // The test runs in two processes. The variable is set only in the forked child, so the copy
  // takes this branch and the original goes on below to start it.
  if (std::getenv("TW_REPLACE_OWN_FILE")) {
    std::filesystem::path own = running_executable();
    // The new file lies beside the old one because rename() works only within one file system. The
    // rename gives the path a new file while this process keeps running from the old one.
    std::filesystem::path fresh = own.string() + ".new";
    std::filesystem::copy_file(own, fresh);
    ASSERT_EQ(::rename(fresh.c_str(), own.c_str()), 0);
    // Makes sure the kernel now reports the altered path; otherwise the next check would pass
    // without proving anything.
    ASSERT_TRUE(std::filesystem::read_symlink("/proc/self/exe").string().ends_with(" (deleted)"));
    EXPECT_EQ(running_executable(), own);
    return;
  }
  testing::TempDir tmp;
  std::filesystem::path copy = tmp.path() / "program";
  std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TW_REPLACE_OWN_FILE", "1", 1);
    // The filter limits the copy to this one test, so it does not run the whole suite again.
    execl(copy.c_str(), copy.c_str(), "--gtest_filter=RunningExecutable.StaysThePathAfterTheFileIsReplaced",
          static_cast<char*>(nullptr));
    // Reached only if execl() fails. _exit() ends the child at once, so it does not go on running
    // the parent's tests, and 127 makes the parent's status check fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Answers GETs from a table of addresses; counts requests.
class FakeHttp : public HttpClient {
 public:
  std::map<std::string, HttpResponse> routes;
  // When set, get() blocks its thread until the latch opens, which keeps a command in the middle
  // of its request. Null answers at once.
  std::latch* hold = nullptr;
  Result<HttpResponse> get(const std::string& url, const std::map<std::string, std::string>&) override {
    if (hold) hold->wait();
    auto it = routes.find(url);
    // An address without a route is a failed connection, unlike a route with status 404, which is
    // an answer the updater has to judge itself.
    if (it == routes.end()) return fail("could not connect");
    return it->second;
  }
};

class UpdateCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = make_headless_app();
    app->manage(std::make_shared<UpdateOperationState>());
    exe = tmp.path() / "tarnwick";
    std::ofstream(exe) << "old program";
    ::chmod(exe.c_str(), 0755);
  }
  // Overwrites the manifest and package of an earlier call, so a test can go from one release to
  // the next. Without a pub_date the key is left out rather than set to null, and the signature
  // goes in unchecked, so tests may pass a wrong one.
  void publish(const std::string& version, const std::string& package, std::optional<std::string> pub_date,
               const std::string& signature) {
    Json platform = {{"url", "https://example.test/pkg"}, {"signature", signature}};
    Json manifest = {{"version", version}, {"notes", ""}, {"platforms", {{kUpdatePlatform, platform}}}};
    if (pub_date) manifest["pub_date"] = *pub_date;
    http.routes[endpoint()] = {200, manifest.dump()};
    http.routes["https://example.test/pkg"] = {200, package};
  }
  // Taken from the app's own settings, so the table answers at the address the commands will ask
  // for. at(0) throws if no endpoint is configured.
  std::string endpoint() { return updater_settings(app->context()).endpoints.at(0); }
  // The lambda captures nothing and takes the task and promise as parameters: its closure ends
  // with the spawn statement, but parameters live on in the coroutine. The promise is passed by
  // reference, which holds because get() waits here until it is set.
  Answer run(Task<Answer> task) {
    std::promise<Answer> done;
    auto future = done.get_future();
    app->runtime().spawn([](Task<Answer> t, std::promise<Answer>& p) -> Task<void> { p.set_value(co_await t); }(
        std::move(task), done));
    return future.get();
  }
  UpdateEnvironment env(UpdateFlush flush = nullptr) {
    // This coroutine reaches the fixture through its closure, so the UpdateFlush holding it must
    // live until the flush is done.
    if (!flush) flush = [this](App&, const std::string&) -> Task<Status> {
      ++flushes;
      co_return Status();
    };
    return {&http, exe, flush};
  }
  std::string file_text() {
    std::ifstream in(exe);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir tmp;
  std::unique_ptr<App> app;
  FakeHttp http;
  TestSigner signer;
  std::filesystem::path exe;
  // Counts calls of the save step, and so shows how far an install got before it stopped.
  int flushes = 0;
};

TEST_F(UpdateCommandsTest, CheckAnswersUpToDateOrAvailable) {
  // The shipped key is not ours: the check itself does not verify anything.
  publish("0.4.0", "pkg", "2025-03-01T09:05:00Z", "sig");
  auto same = run(check_for_updates_with(*app, env()));
  ASSERT_FALSE(same.is_error()) << same.json;
  EXPECT_EQ(same.json.dump(), R"({"status":"up-to-date","message":"Tarnwick is up to date.","current_version":"0.4.0"})");

  publish("0.5.0", "pkg", std::nullopt, "sig");
  auto newer = run(check_for_updates_with(*app, env()));
  EXPECT_EQ(newer.json.dump(),
            R"({"status":"available","message":"Tarnwick 0.5.0 is available.","current_version":"0.4.0","version":"0.5.0","published_at":null})");

  publish("0.5.0", "pkg", "2025-03-01T09:05:00Z", "sig");
  EXPECT_EQ(run(check_for_updates_with(*app, env())).json["published_at"], "2025-03-01 9:05:00.0 +00:00:00");

  // A date that cannot be read fails the whole check, even though the version is newer. A missing
  // date, as above, only gives null.
  publish("0.5.0", "pkg", "soon", "sig");
  auto bad_date = run(check_for_updates_with(*app, env()));
  EXPECT_EQ(bad_date.json.dump(),
            R"({"code":"check-failed","message":"Failed to check for updates: invalid value for `pub_date`: soon"})");

  http.routes.clear();
  auto unreachable = run(check_for_updates_with(*app, env()));
  EXPECT_EQ(unreachable.json["message"], "Failed to check for updates: Could not fetch a valid release JSON from the remote");
  // Failed checks must free the flag as well as successful ones.
  EXPECT_EQ(app->state<UpdateOperationState>()->state.load(), 0);
}

TEST_F(UpdateCommandsTest, SecondOperationWhileOneRunsIsBusy) {
  publish("0.4.0", "pkg", std::nullopt, "sig");
  // Keeps the first check waiting inside its request, so the flag stays set. The loop below waits
  // until that check owns the flag; without it the install could get there first.
  std::latch hold(1);
  http.hold = &hold;
  std::promise<Answer> first_done;
  auto first = first_done.get_future();
  // run() would block this thread until the check ends, and the check cannot end before the latch
  // is opened further down.
  app->runtime().spawn([](App& app, UpdateEnvironment e, std::promise<Answer>& p) -> Task<void> {
    p.set_value(co_await check_for_updates_with(app, e));
  }(*app, env(), first_done));
  while (app->state<UpdateOperationState>()->state.load() == 0) std::this_thread::yield();
  // The refusal has to come before any request: an install that reached FakeHttp::get() would wait
  // on the same latch, which is opened only after this call.
  auto second = run(install_available_update_with(*app, "main", env()));
  EXPECT_EQ(second.json.dump(), R"({"code":"busy","message":"Another update operation is already in progress."})");
  hold.count_down();
  EXPECT_EQ(first.get().json["status"], "up-to-date");
  // The latch is a local of this test, so the fixture must not keep pointing to it.
  http.hold = nullptr;
  EXPECT_EQ(run(check_for_updates_with(*app, env())).json["status"], "up-to-date");
}

// The registered commands, not only their environments' functions: a fault in how a command builds its
// environment (a temporary destroyed twice across the wait) shows under the sanitizers here.
TEST_F(UpdateCommandsTest, RegisteredCommandsAnswerAFailedCheck) {
  AppContext refused = app->context();
  // Nothing is expected to listen on port 1 of the loopback address, so the request fails without
  // leaving the machine. Installing starts with the same check and therefore gives the same code.
  refused.config.plugins["updater"]["endpoints"] = Json::array({"https://127.0.0.1:1/latest.json"});
  app->set_context(&refused);
  for (const char* command : {"check_for_updates", "install_available_update"}) {
    auto answer = call_command(*app, command).answer;
    EXPECT_EQ(answer.json["code"], "check-failed") << command << ": " << answer.json;
  }
  EXPECT_EQ(app->state<UpdateOperationState>()->state.load(), 0);
}

TEST_F(UpdateCommandsTest, InstallVerifiesFlushesAndReplacesTheProgram) {
  ASSERT_FALSE(updater_settings(app->context()).pubkey.empty());
  // The package is validly signed, but its version equals the running one, so the install stops
  // before the download.
  publish("0.4.0", "new program", std::nullopt, signer.sign("new program"));
  EXPECT_EQ(run(install_available_update_with(*app, "main", env())).json.dump(),
            R"({"code":"no-update","message":"No update is currently available."})");

  // Signed with a key other than the configured one (ours, not the shipped one): nothing is flushed or
  // installed.
  publish("0.5.0", "new program", std::nullopt, signer.sign("new program"));
  auto wrong_key = run(install_available_update_with(*app, "main", env()));
  EXPECT_EQ(wrong_key.json["code"], "download-failed");
  // rfind() with position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(wrong_key.json["message"].get<std::string>().rfind("Failed to download update 0.5.0: ", 0), 0u);
  EXPECT_EQ(flushes, 0);
  EXPECT_EQ(file_text(), "old program");

  // Only the package route changes. The manifest still offers 0.5.0, so the failure comes from the
  // download and not from the check.
  http.routes["https://example.test/pkg"] = {404, ""};
  auto missing = run(install_available_update_with(*app, "main", env()));
  EXPECT_EQ(missing.json["message"], "Failed to download update 0.5.0: Download request failed with status: 404");
}

TEST_F(UpdateCommandsTest, InstallWithAValidSignature) {
  // An updater built with the test key exercises download, verification and the executable swap.
  UpdaterSettings settings{{endpoint()}, signer.public_key()};
  auto updater = Updater::create(settings, *parse_semantic_version("0.4.0"), http, exe);
  ASSERT_TRUE(updater.ok());
  publish("0.5.0", "new program", std::nullopt, signer.sign("new program"));
  auto release = updater->check();
  // A check that succeeds without a value means there is no newer release, so both parts are
  // needed before the release is used.
  ASSERT_TRUE(release.ok() && release->has_value());
  auto package = updater->download(**release);
  ASSERT_TRUE(package.ok()) << package.error().message;
  ASSERT_TRUE(updater->install(*package).ok());
  EXPECT_EQ(file_text(), "new program");
  struct stat st {};
  ::stat(exe.c_str(), &st);
  // The new file must stay executable or the program could not start again. The mask drops the
  // file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A folder nobody may create files in (also root: /proc) fails clearly and leaves nothing behind.
  auto in_proc = Updater::create(settings, *parse_semantic_version("0.4.0"), http, "/proc/version");
  auto installed = in_proc->install("new");
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().message.find("the program's folder /proc is not writable"), std::string::npos) << installed.error().message;

  // create() refuses bad endpoints before any request is made, and "k" shows that these messages
  // do not depend on a usable key.
  EXPECT_EQ(Updater::create({{}, "k"}, {}, http, exe).error().message, "Updater does not have any endpoints set.");
  EXPECT_EQ(Updater::create({{"http://example.test/latest.json"}, "k"}, {}, http, exe).error().message,
            "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(UpdateCommandsTest, InstallFlushesFirstAndAFailedFlushInstallsNothing) {
  UpdaterSettings ours{{endpoint()}, signer.public_key()};
  publish("0.5.0", "new program", std::nullopt, signer.sign("new program"));
  auto refuse = [this](App&, const std::string& window) -> Task<Status> {
    ++flushes;
    EXPECT_EQ(window, "main");
    co_return fail("Tarnwick could not finish saving this vellum. The window was kept open.");
  };
  UpdateEnvironment refusing = env(refuse);
  // Without these settings the configured key would apply, and the install would end at the
  // download before it ever reached the flush.
  refusing.settings = ours;
  // The text of the failed flush is passed on unchanged, without a "Failed to" prefix like those
  // of the other steps.
  EXPECT_EQ(run(install_available_update_with(*app, "main", refusing)).json.dump(),
            R"({"code":"save-failed","message":"Tarnwick could not finish saving this vellum. The window was kept open."})");
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(file_text(), "old program");
  EXPECT_EQ(app->state<UpdateOperationState>()->state.load(), 0);

  UpdateEnvironment saving = env();
  saving.settings = ours;
  auto done = run(install_available_update_with(*app, "main", saving));
  EXPECT_EQ(done.json.dump(),
            R"({"version":"0.5.0","message":"Tarnwick 0.5.0 has been installed. Restart the app when convenient to use the update."})");
  // One call from the refused install and one from this one.
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(file_text(), "new program");

  // The program's folder refuses the new file (even to root): "install-failed" after the flush.
  UpdateEnvironment unwritable = env();
  unwritable.settings = ours;
  unwritable.executable = "/proc/version";
  auto refused = run(install_available_update_with(*app, "main", unwritable));
  EXPECT_EQ(refused.json["code"], "install-failed");
  EXPECT_EQ(refused.json["message"].get<std::string>().rfind("Failed to install update 0.5.0: the program's folder /proc is not writable", 0), 0u)
      << refused.json;
  // The third flush counts although nothing was installed, because saving comes before the program
  // file is touched.
  EXPECT_EQ(flushes, 3);
  EXPECT_EQ(app->state<UpdateOperationState>()->state.load(), 0);
}

// The real HTTP client against a loopback HTTPS server with a certificate made for the test.
class LoopbackUpdateTest : public UpdateCommandsTest {
 protected:
  void SetUp() override {
    UpdateCommandsTest::SetUp();
    served = tmp.path() / "served";
    std::filesystem::create_directory(served);
    cert = (tmp.path() / "cert.pem").string();
    std::string key = (tmp.path() / "key.pem").string();
    std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null";
    ASSERT_EQ(std::system(make_cert.c_str()), 0);
    // The server's standard output goes into this pipe, and its first line is the port. Waiting
    // for that line also keeps a test from asking before the server is up.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    server = fork();
    if (server == 0) {
      dup2(out[1], 1);
      execlp("python3", "python3", TARNWICK_TEST_SOURCE_DIR "/https_server.py", served.c_str(), cert.c_str(),
             key.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // With this end left open, a server that died early would leave the read below waiting forever
    // instead of ending it with an empty line.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    ASSERT_FALSE(line.empty()) << "the loopback server did not start";
    base = "https://127.0.0.1:" + line;
  }
  void TearDown() override {
    // The value is still -1 if setup stopped before the fork or the fork failed, and kill() with
    // -1 would signal every process it may reach.
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
    }
  }
  void serve(const std::string& name, const std::string& body) { std::ofstream(served / name) << body; }

  std::filesystem::path served;
  std::string cert, base;
  pid_t server = -1;
};

TEST_F(LoopbackUpdateTest, ChecksDownloadsVerifiesAndInstallsOverHttps) {
  serve("pkg", "new program");
  Json platform = {{"url", base + "/pkg"}, {"signature", signer.sign("new program")}};
  // The manifest has no "notes" here, which the check accepts.
  serve("latest.json", Json{{"version", "0.5.0"}, {"pub_date", "2025-03-01T09:05:00Z"},
                            {"platforms", {{kUpdatePlatform, platform}}}}.dump());
  CurlHttpClient curl(CurlSettings{cert, 5, 2});
  auto updater = Updater::create({{base + "/latest.json"}, signer.public_key()}, *parse_semantic_version("0.4.0"), curl, exe);
  ASSERT_TRUE(updater.ok());
  auto release = updater->check();
  ASSERT_TRUE(release.ok()) << release.error().message;
  ASSERT_TRUE(release->has_value());
  EXPECT_EQ((*release)->published_at, "2025-03-01 9:05:00.0 +00:00:00");
  auto package = updater->download(**release);
  ASSERT_TRUE(package.ok()) << package.error().message;
  ASSERT_TRUE(updater->install(*package).ok());
  EXPECT_EQ(file_text(), "new program");

  // Without the test certificate the system's store does not trust the server.
  CurlHttpClient system_store;
  auto untrusted = Updater::create({{base + "/latest.json"}, signer.public_key()}, {}, system_store, exe);
  // A refused certificate gives the same message as an endpoint that cannot be reached.
  EXPECT_EQ(untrusted->check().error().message, "Could not fetch a valid release JSON from the remote");
}

TEST_F(LoopbackUpdateTest, AStalledEndpointEndsTheCheckAndFreesTheFlag) {
  CurlHttpClient curl(CurlSettings{cert, 5, 1});
  // run() has no time limit, so the client's own limit must end the request; otherwise this test
  // would hang rather than fail. A check saves nothing, so no flush is needed.
  UpdateEnvironment stalled{&curl, exe, nullptr, UpdaterSettings{{base + "/stall"}, signer.public_key()}};
  auto answer = run(check_for_updates_with(*app, stalled));
  EXPECT_EQ(answer.json.dump(),
            R"({"code":"check-failed","message":"Failed to check for updates: Could not fetch a valid release JSON from the remote"})");
  EXPECT_EQ(app->state<UpdateOperationState>()->state.load(), 0);
}

}  // namespace
}  // namespace tw
