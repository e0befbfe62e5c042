/*
 * Runs the sidebar search command from request to JSON answer over real files: matching, ranking,
 * limits, options, bad arguments and cancellation. Files reach a search in two ways, by the walk
 * of the notes folder or by being tracked in the store as local files, and the fixture has a way
 * to make each. Most tests send the command and wait for its answer through search(). The
 * cancellation tests dispatch without waiting and hold the searches in a hook with SearchGate, so
 * they must see a search arrive before they act on it. The running search is tracked per window in
 * SidebarSearchState.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "search/commands/search_commands.h"
#include "store/tracked_files.h"
#include "support/command_app.h"

namespace tw::search {
namespace {

namespace fs = std::filesystem;

class SidebarSearchCommandTest : public tw::testing::CommandAppTest {
 protected:
  // The hook is set through a free function and outlives the test body, while SearchGate's hook
  // points at a gate that is local to it. Left in place, it would be called by the next test's
  // searches.
  void TearDown() override { set_before_sidebar_search_hook(nullptr); }

  // extra is applied last, so an entry can replace a default such as filterMode or requestId as
  // well as add an option.
  static Json search_args(const std::string& query, Json extra = Json::object()) {
    Json args{{"query", query}, {"filterMode", "unified"}, {"requestId", 1}};
    for (auto& [key, value] : extra.items()) args[key] = value;
    return args;
  }
  Answer search(const std::string& query, Json extra = Json::object(), const std::string& window = "main") {
    return call("search_sidebar_files", search_args(query, std::move(extra)), window);
  }
  // Keeps the order of the answer, so comparing with a list checks the ranking too. Tests that do
  // not care about rank sort the names first.
  static std::vector<std::string> names(const Answer& answer) {
    std::vector<std::string> out;
    for (const Json& r : answer.json) out.push_back(r["file_name"].get<std::string>());
    return out;
  }
  // The true marks the file as local. A failed ASSERT here leaves only this helper, and the test
  // itself runs on.
  void track_local(const fs::path& path, const std::string& bytes) {
    write_file(path, bytes);
    ASSERT_TRUE(upsert_tracked_file(storage(), path, true).ok());
  }
  SidebarSearchState& state() { return *app->state<SidebarSearchState>(); }
};

// A result's extension is what follows the name's last dot, never a dot that starts the name.
TEST_F(SidebarSearchCommandTest, ExtensionIsTheNamesLastDotOnward) {
  // In "..hidden" the last dot is the second one, which does not start the name, so "hidden"
  // counts. Where nothing follows the last dot, as in "ends-with." and "...", the answer is null
  // and not an empty string.
  const std::pair<std::string, Json> cases[] = {
      {"archive.tar.gz", "gz"}, {"plain", nullptr}, {"ends-with.", nullptr}, {".bashrc", nullptr},
      {"..hidden", "hidden"},   {"...", nullptr},  {"a..b", "b"},
  };
  for (const auto& [name, extension] : cases) track_local(local_dir() / name, "needle\n");
  Answer answer = search("needle");
  ASSERT_FALSE(answer.is_error()) << answer.json.dump();
  // Keyed by name because the rank of these files does not matter here.
  std::map<std::string, Json> found;
  for (const Json& r : answer.json) found[r["file_name"].get<std::string>()] = r["extension"];
  // The count must be checked first: found[name] inserts a null for a missing name, which would
  // pass for the cases that expect null.
  ASSERT_EQ(found.size(), std::size(cases));
  for (const auto& [name, extension] : cases) EXPECT_EQ(found[name], extension) << name;
}

TEST_F(SidebarSearchCommandTest, NameMatchOutranksContentAndEveryHitIsGrantedForReading) {
  // The word is in this file's name but not in its text, and for week.txt it is the other way
  // round, so each score can be checked without the other.
  write_file(notes_dir() / "report.md", "nothing to see\n");
  write_file(notes_dir() / "week.txt", "line one\nthe Report is late, report it\n");
  write_file(notes_dir() / "unrelated.txt", "nothing\n");

  Answer answer = search("report");
  ASSERT_FALSE(answer.is_error()) << answer.json.dump();
  ASSERT_EQ(names(answer), (std::vector<std::string>{"report.md", "week.txt"}));

  const Json& by_name = answer.json[0];
  std::vector<std::string> keys;
  for (auto& [key, value] : by_name.items()) keys.push_back(key);
  // The keys are compared in order, so adding, renaming or moving a field of the answer fails
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "file_name", "extension", "source", "size_bytes",
                                            "file_modified_app_at", "file_modified_disk_at", "matched_lines",
                                            "match_count", "filename_fragments", "filename_score",
                                            "content_score", "freshness_score", "usage_score", "final_score",
                                            "document_id", "document_generation"}));
  EXPECT_EQ(by_name["path"], (notes_dir() / "report.md").string());
  EXPECT_EQ(by_name["extension"], "md");
  EXPECT_EQ(by_name["source"], "vellums");
  // "nothing to see" is 14 bytes, and the line break makes 15.
  EXPECT_EQ(by_name["size_bytes"], 15);
  EXPECT_TRUE(by_name["file_modified_app_at"].is_null());  // found by the walk, never tracked
  EXPECT_FLOAT_EQ(by_name["filename_score"].get<float>(), 21.4f);
  EXPECT_EQ(by_name["filename_fragments"], Json::parse(R"([{"text":"report","is_match":true},
                                                           {"text":".md","is_match":false}])"));

  const Json& by_content = answer.json[1];
  EXPECT_EQ(by_content["match_count"], 2);
  EXPECT_EQ(by_content["filename_score"], 0.0);
  EXPECT_GT(by_content["content_score"].get<float>(), 0.0f);
  EXPECT_EQ(by_content["matched_lines"], Json::parse(R"([{"line_number":2,"fragments":[
      {"text":"the ","is_match":false},{"text":"Report","is_match":true},{"text":" is late, ","is_match":false},
      {"text":"report","is_match":true},{"text":" it","is_match":false}]}])"));

  // Reading goes by the id and generation from the search answer, not by a path. Nothing else in
  // this test opens the file, so a successful read shows that the search itself granted it.
  Answer read = call("read_file_content", {{"documentId", by_content["document_id"]},
                                           {"documentGeneration", by_content["document_generation"]},
                                           {"requestId", 1}});
  ASSERT_EQ(read.kind, Answer::Kind::Bytes) << read.json.dump();
  EXPECT_EQ(read.bytes, "line one\nthe Report is late, report it\n");
}

TEST_F(SidebarSearchCommandTest, ARepeatedWordKeepsItsResults) {
  write_file(notes_dir() / "one.txt", "a zebra here\n");
  write_file(notes_dir() / "two.txt", "zebra and zebra\n");
  // The file can now be found by the walk and through the store, yet the expected list holds it
  // once.
  ASSERT_TRUE(upsert_tracked_file(storage(), notes_dir() / "two.txt", false).ok());  // walked and tracked
  for (const std::string query : {"zebra", "zebra zebra", "zebra zebra zebra"}) {
    Answer answer = search(query);
    ASSERT_FALSE(answer.is_error()) << answer.json.dump();
    EXPECT_EQ(names(answer), (std::vector<std::string>{"two.txt", "one.txt"})) << query;
  }
  // The repetition counts again in the match count.
  EXPECT_EQ(search("zebra zebra").json[0]["match_count"], 4);
}

TEST(SearchScoreJson, SpellsTheShortest32BitDigitsWithAPointOrAnExponent) {
  const std::pair<float, const char*> cases[] = {
      {4.0f, "4.0"}, {1.6f, "1.6"}, {0.15f, "0.15"}, {1e-7f, "1e-7"}, {1e20f, "1e20"}, {34.24f, "34.24"}};
  // json_text gives the final spelling, exponents included: "1e20" has no plus sign and "1e-7" no
  // padding zero, unlike printf's "1e+20" and "1e-07".
  for (const auto& [score, spelled] : cases) EXPECT_EQ(json_text(score_json(score)), spelled) << score;
  EXPECT_EQ(json_text(score_json(std::numeric_limits<float>::infinity())), "null");
}

TEST_F(SidebarSearchCommandTest, FilterModesChooseThePlacesSearched) {
  write_file(notes_dir() / "plan-vellum.md", "x");
  track_local(local_dir() / "plan-local.md", "x");
  struct Case {
    std::string mode;
    std::vector<std::string> expected;
  };
  // Mode names are case-sensitive. "Local" selects no place at all, and the answer is then an
  // empty list, not an error.
  for (const Case& c : std::vector<Case>{{"unified", {"plan-local.md", "plan-vellum.md"}},
                                         {"vellums", {"plan-vellum.md"}},
                                         {"local", {"plan-local.md"}},
                                         {"Local", {}}}) {
    Answer answer = search("plan", {{"filterMode", c.mode}});
    ASSERT_FALSE(answer.is_error()) << answer.json.dump();
    EXPECT_EQ(names(answer), c.expected) << c.mode;
  }
}

// A glob looks at names and paths only; a file it misses on both is left out before anything else.
TEST_F(SidebarSearchCommandTest, AGlobFindsByNameOrPathOnly) {
  // The text of this file would fit "*.txt", so its absence from that case shows that content is
  // not looked at.
  write_file(notes_dir() / "todo.md", "todo.txt\n");
  write_file(notes_dir() / "drafts" / "plan.txt", "x");
  write_file(notes_dir() / "drafts" / "todo.txt", "x");
  track_local(local_dir() / "todo.MD", "x");
  struct Case {
    const char* glob;
    std::vector<std::string> expected;  // sorted
  };
  const Case cases[] = {
      {"todo.*", {"todo.MD", "todo.md", "todo.txt"}},  // case-insensitive, content never counts
      {"*drafts*", {"plan.txt", "todo.txt"}},          // by the path alone
      {"*.txt", {"plan.txt", "todo.txt"}},
      {"[abc", {}},                                    // does not compile: nothing
  };
  for (const Case& c : cases) {
    Answer answer = search(c.glob);
    ASSERT_FALSE(answer.is_error()) << answer.json.dump();
    std::vector<std::string> got = names(answer);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.glob;
    // The size is filled in even though the text plays no part in a glob match.
    for (const Json& r : answer.json) EXPECT_TRUE(r["size_bytes"].is_number()) << c.glob;
  }
}

TEST_F(SidebarSearchCommandTest, HitsThatCannotBeGrantedAreLeftOut) {
  write_file(notes_dir() / "keep-me.md", "x");
  track_local(local_dir() / "keep-gone.md", "x");
  // The record stays in the store after the file is gone, so the search still meets this path.
  fs::remove(local_dir() / "keep-gone.md");
  // Lying in the walked folder does not save this file: its record says local, and it is missing
  // from the answer just like the deleted one.
  track_local(notes_dir() / "keep-inside.md", "x");  // tracked as local, yet inside the notes folder
  Answer answer = search("keep");
  // Hits that drop out do so silently; the rest still come back as a normal list.
  EXPECT_EQ(names(answer), (std::vector<std::string>{"keep-me.md"})) << answer.json.dump();
}

TEST_F(SidebarSearchCommandTest, LimitIsDefaultedAndClamped) {
  // 205 files are more than the highest limit of 200, so the last case is cut by the clamp and not
  // by a lack of files.
  for (int i = 0; i < 205; ++i) write_file(notes_dir() / ("note-" + std::to_string(i) + ".md"), "");
  struct Case {
    Json limit;
    std::size_t expected;
  };
  // A null limit counts as no limit given and yields the default of 80, the same as leaving the
  // key out below.
  for (const Case& c : std::vector<Case>{{Json(), 80}, {0, 1}, {3, 3}, {1000, 200}}) {
    Answer answer = search("note", {{"limit", c.limit}});
    ASSERT_FALSE(answer.is_error()) << answer.json.dump();
    EXPECT_EQ(answer.json.size(), c.expected) << c.limit.dump();
  }
  Answer absent = search("note");
  EXPECT_EQ(absent.json.size(), 80u);
}

TEST_F(SidebarSearchCommandTest, OptionsSelectWholeWordsRegexAndCase) {
  write_file(notes_dir() / "a.txt", "reporting season\n");
  write_file(notes_dir() / "b.txt", "the REPORT\n");
  struct Case {
    std::string query;
    Json options;
    std::vector<std::string> expected;
  };
  // "report" stands inside "reporting", so whole-word search finds only b.txt, and matching case
  // finds only a.txt. A null option counts as off. Without useRegex the dot in "rep.rting" is an
  // ordinary character, and neither file contains it.
  const std::vector<Case> cases = {
      {"report", Json::object(), {"a.txt", "b.txt"}},
      {"report", {{"wholeWord", true}}, {"b.txt"}},
      {"report", {{"caseSensitive", true}}, {"a.txt"}},
      {"REPORT", {{"caseSensitive", true}, {"wholeWord", nullptr}}, {"b.txt"}},
      {"rep.rting", {{"useRegex", true}}, {"a.txt"}},
      {"rep.rting", {{"useRegex", false}}, {}},
  };
  for (const Case& c : cases) {
    Answer answer = search(c.query, c.options);
    ASSERT_FALSE(answer.is_error()) << answer.json.dump();
    std::vector<std::string> found = names(answer);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected) << c.query << " " << c.options.dump();
  }
  // A regex that does not compile fails the whole command, and the error kind lets a caller tell
  // it from other failures without reading the message.
  Answer invalid = search("(", {{"useRegex", true}});
  ASSERT_TRUE(invalid.is_error());
  EXPECT_TRUE(invalid.json.get<std::string>().starts_with("Invalid regex pattern: ")) << invalid.json.dump();
  EXPECT_EQ(invalid.error_kind, ErrorKind::kInvalidPattern);
}

TEST_F(SidebarSearchCommandTest, EmptyQueriesAndBadArguments) {
  write_file(notes_dir() / "a.md", "a");
  // A query of spaces has no terms and answers an empty list, though a file is there to be found.
  EXPECT_EQ(search("   ").json, Json::array());
  // In turn: no requestId, a negative limit, a fractional limit and a string where a boolean
  // belongs. A limit of 0 is clamped, but -1 is refused.
  for (const Json& args : {Json{{"query", "a"}, {"filterMode", "unified"}},
                           Json{{"query", "a"}, {"filterMode", "unified"}, {"requestId", 1}, {"limit", -1}},
                           Json{{"query", "a"}, {"filterMode", "unified"}, {"requestId", 1}, {"limit", 1.5}},
                           Json{{"query", "a"}, {"filterMode", "unified"}, {"requestId", 1}, {"useRegex", "yes"}}}) {
    Answer answer = call("search_sidebar_files", args);
    ASSERT_TRUE(answer.is_error()) << args.dump();
    EXPECT_NE(answer.json.get<std::string>().find("search_sidebar_files"), std::string::npos);
  }
  // None of the refused calls may leave the window marked as searching.
  EXPECT_FALSE(state().running("main"));
}

// Holds the searches on the blocking pool, in the order they arrive, until the test lets them go.
class SearchGate {
 public:
  // Each search that reaches the hook takes the next ticket, starting at 1, and sleeps until
  // released_ has reached it. It announces its arrival before it sleeps, which is what wakes
  // wait_entered. Since the wait tests the counter, a release that comes before the arrival is not
  // lost.
  SearchGate() {
    set_before_sidebar_search_hook([this] {
      std::unique_lock lock(mu_);
      const int ticket = ++entered_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_ >= ticket; });
    });
  }
  // Lets go of held searches when a failed assertion ends the test early; they would otherwise
  // sleep on. 1000 is far above the tickets a test here hands out.
  ~SearchGate() { release(1'000); }
  // Counts every arrival so far, including searches already let go.
  void wait_entered(int count) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return entered_ >= count; });
  }
  // Sets the highest ticket that may pass and does not add to it: release(1) then release(2) frees
  // the first search and then the second.
  void release(int count) {
    std::lock_guard lock(mu_);
    released_ = count;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Both counters are read and written only under mu_.
  int entered_ = 0;
  int released_ = 0;
};

TEST_F(SidebarSearchCommandTest, NewerSearchOfTheWindowCancelsTheOlder) {
  write_file(notes_dir() / "a.md", "a");
  SearchGate gate;
  AnswerSlot first;
  ASSERT_TRUE(dispatch_command(*app, make_request("search_sidebar_files", search_args("a", {{"requestId", 1}}), first)));
  // Without this wait the pool could start the two searches in either order, and ticket 1 might go
  // to the newer one.
  gate.wait_entered(1);
  AnswerSlot second;
  ASSERT_TRUE(dispatch_command(*app, make_request("search_sidebar_files", search_args("a", {{"requestId", 2}}), second)));
  gate.wait_entered(2);

  // Only the older search moves on. Its replacement is still held, so the older one must end
  // because it was replaced and not because the other finished.
  gate.release(1);
  Answer older = first.wait();
  ASSERT_TRUE(older.is_error());
  EXPECT_EQ(older.json, "Search cancelled.");
  EXPECT_EQ(older.error_kind, ErrorKind::kCancelled);  // what the page may act on, beside the words
  EXPECT_TRUE(state().running("main"));  // the older search's end leaves the newer one's entry alone
  gate.release(2);
  EXPECT_EQ(names(second.wait()), (std::vector<std::string>{"a.md"}));
  EXPECT_FALSE(state().running("main"));
}

TEST_F(SidebarSearchCommandTest, CancelStopsTheWindowsSearchOnly) {
  write_file(notes_dir() / "a.md", "a");
  EXPECT_TRUE(call("cancel_sidebar_search").json.is_null());  // nothing running: nothing changes

  SearchGate gate;
  AnswerSlot main_search, other_search;
  ASSERT_TRUE(dispatch_command(*app, make_request("search_sidebar_files", search_args("a"), main_search)));
  // Both requests carry requestId 1, so only the window name keeps them apart.
  ASSERT_TRUE(dispatch_command(*app, make_request("search_sidebar_files", search_args("a"), other_search, "other")));
  // Either search may hold ticket 1 here; that does no harm because both are released together.
  gate.wait_entered(2);
  EXPECT_TRUE(call("cancel_sidebar_search").json.is_null());
  // The entry is gone as soon as cancel returns, while the search itself is still asleep in the
  // hook and ends only after the release.
  EXPECT_FALSE(state().running("main"));
  EXPECT_TRUE(state().running("other"));
  gate.release(2);
  Answer cancelled = main_search.wait();
  EXPECT_EQ(cancelled.json, "Search cancelled.");
  EXPECT_EQ(cancelled.error_kind, ErrorKind::kCancelled);
  EXPECT_EQ(names(other_search.wait()), (std::vector<std::string>{"a.md"}));
}

}  // namespace
}  // namespace tw::search
