// The formatters that run in tarnwick-formatter, through the real host process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "transform/catalogue.h"
#include "transform/formatter_host.h"
#include "transform/formatters.h"
#include "transform/format_support.h"
#include "transform/run.h"

namespace tw::transform {
namespace {

using namespace testing;

// Several seconds of formatting for the host.
const std::string& long_script() {
  // Built on the first call and shared by later ones through the reference. Each line is about 72
  // bytes, so the loop stops after roughly 55,000 lines. A test that starts a watching thread
  // calls this first, so that building the text does not use up the thread's waiting time.
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < 4'000'000; ++i) {
      s += "const value" + std::to_string(i) + " = {a: [1,2,3], b: 'text', c: function(x){return x*2}};\n";
    }
    return s;
  }();
  return text;
}

// CPU ticks the process has used, from /proc/<pid>/stat.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the command name in parentheses, which may itself hold spaces or
  // parentheses. Cutting after the last ')' and the space behind it makes the first word read
  // below field 3, the process state.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // The counter follows the field numbers of /proc/<pid>/stat, where 14 is user time and 15 is
  // system time, both in clock ticks. It starts at 3 because the pid and the name were cut off.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Returns once the host has worked for a tenth of a second since the call: it is formatting.
void wait_until_formatting(pid_t pid) {
  // A baseline, so that ticks the host spent on starting up and on earlier runs do not count as
  // work on the current one.
  const long start = cpu_ticks(pid);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // CPU time is measured because a host that only waits for input uses next to none. With 100
  // ticks a second, ten more ticks end the wait. The 60 second bound keeps the thread from hanging
  // when the host never gets busy.
  while (cpu_ticks(pid) < start + sysconf(_SC_CLK_TCK) / 10 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(HostedFormatters, MessagesAndFailuresOfEachId) {
  struct Case {
    const char* id;
    std::string in;
    std::string expected;
  };
  // The rows come in pairs for each id: a text that needs work and gives "success", then one
  // already in shape that gives "info". Even the second kind yields a replacement holding the
  // unchanged text, not a bare message.
  const Case cases[] = {
      {"javascript.format", "let a = {b:1}", "replace[let a = { b: 1 };\n] Formatted JavaScript. success"},
      {"javascript.format", "let a = { b: 1 };\n", "replace[let a = { b: 1 };\n] JavaScript is already formatted. info"},
      {"typescript.format", "let a:number=1", "replace[let a: number = 1;\n] Formatted TypeScript. success"},
      {"typescript.format", "let a: number = 1;\n", "replace[let a: number = 1;\n] TypeScript is already formatted. info"},
      {"css.format", "a{color:red}", "replace[a {\n  color: red;\n}\n] Formatted CSS. success"},
      {"css.format", "a {\n  color: red;\n}\n", "replace[a {\n  color: red;\n}\n] CSS is already formatted. info"},
      {"yaml.format", "a:   1\nb:\n    - c", "replace[a: 1\nb:\n  - c\n] Formatted YAML. success"},
      {"yaml.format", "a: 1\n", "replace[a: 1\n] YAML is already formatted. info"},
      {"markdown.format", "#  Title\n*  item", "replace[# Title\n\n- item\n] Formatted Markdown. success"},
      {"markdown.format", "# Title\n", "replace[# Title\n] Markdown is already formatted. info"},
      {"toml.format", "[a]\nb=1", "replace[[a]\nb = 1\n] Formatted TOML. success"},
      {"toml.format", "[a]\nb = 1\n", "replace[[a]\nb = 1\n] TOML is already formatted. info"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(run(c.id, c.in)), c.expected) << c.id << " on " << c.in;

  const std::pair<const char*, const char*> invalid[] = {
      {"javascript.format", "fail Invalid JavaScript: "}, {"typescript.format", "fail Invalid TypeScript: "},
      {"css.format", "fail Invalid CSS: "},               {"toml.format", "fail Invalid TOML: "},
  };
  // Only the prefix is compared, since the rest of the message is the detail of the particular
  // fault.
  for (const auto& [id, prefix] : invalid) {
    const std::string got = describe(run(id, "a = {[ ,"));
    EXPECT_TRUE(got.starts_with(prefix)) << id << ": " << got;
  }
  // YAML needs an input of its own: it would read the text used above as a plain scalar, whereas
  // an unclosed flow sequence is an error.
  EXPECT_TRUE(describe(run("yaml.format", "a: [1, 2")).starts_with("fail Invalid YAML: "));
}

TEST(HostedFormatters, JsonToTypeScriptIsLaidOutByTheTypeScriptFormatter) {
  // The mixed array becomes a union of its element types, and the short inner object stays on one
  // line.
  EXPECT_EQ(describe(run("json.to-typescript", R"({"name":"a","tags":[1,"x"],"inner":{"ok":true}})")),
            "replace[export interface Root {\n  name: string;\n  tags: Array<number | string>;\n  inner: { ok: boolean };\n}\n] "
            "Generated TypeScript from JSON. success");
  // Bad input is reported as a JSON fault, because it fails before there is any TypeScript to lay
  // out.
  EXPECT_TRUE(describe(run("json.to-typescript", "{")).starts_with("fail Invalid strict JSON: "));
}

TEST(HostedFormatters, IndentationReachesEveryFormatterButYamlAndMarkdown) {
  // The size matters even in tab mode: YAML does not take the tab but indents by these 4 columns
  // in spaces, where it uses 2 without params.
  const Json tabs = indent_params("tab", 4);
  EXPECT_EQ(output_of("javascript.format", "function f(){return 1}", &tabs), "function f() {\n\treturn 1;\n}\n");
  EXPECT_EQ(output_of("typescript.format", "function f(){return 1}", &tabs), "function f() {\n\treturn 1;\n}\n");
  EXPECT_EQ(output_of("css.format", "a{color:red}", &tabs), "a {\n\tcolor: red;\n}\n");
  EXPECT_EQ(output_of("toml.format", "a = [\n1]\n", &tabs), "a = [\n\t1,\n]\n");
  EXPECT_EQ(output_of("yaml.format", "a:\n - b", &tabs), "a:\n    - b\n");
  // Markdown gives the same text with and without the params. The fenced JSON is deliberately
  // uneven, so that any formatting of embedded code would show.
  const std::string markdown = "*  one\n   * two\n\n```json\n{ \"a\":1,\n      \"b\":2}\n```\n";
  const std::string plain = output_of("markdown.format", markdown);
  EXPECT_EQ(output_of("markdown.format", markdown, &tabs), plain);
  EXPECT_NE(plain.find("```json\n{ \"a\":1,\n      \"b\":2}\n```"), std::string::npos) << plain;  // code kept
  // An indent size above 255 is cut to 255, so a request for 300 gives 255 spaces.
  const Json wide = indent_params("spaces", 300);
  EXPECT_EQ(output_of("javascript.format", "function f(){return 1}", &wide),
            "function f() {\n" + std::string(255, ' ') + "return 1;\n}\n");
}

TEST(HostedFormatters, LineBreakFollowsTheInput) {
  // Every break in the output takes the kind found in the input, including breaks the formatter
  // adds, as in the CSS and HTML cases. An input without a break gets LF.
  EXPECT_EQ(output_of("javascript.format", "let a=1\r\nlet b=2\r\n"), "let a = 1;\r\nlet b = 2;\r\n");
  EXPECT_EQ(output_of("css.format", "a{}\r\nb{color:red}\r\n"), "a {\r\n}\r\nb {\r\n  color: red;\r\n}\r\n");
  EXPECT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");
  EXPECT_EQ(output_of("html.format", "<ul><li>a</li></ul>\r\n"), "<ul>\r\n  <li>a</li>\r\n</ul>\r\n");
  EXPECT_EQ(output_of("svelte.format", "<script>\r\nlet a=1\r\n</script>\r\n<p>{a}</p>\r\n"),
            "<script>\r\n  let a = 1;\r\n</script>\r\n\r\n<p>{a}</p>\r\n");
}

TEST(MarkupFormatters, HtmlPlacesScriptsAndStylesWithoutReformattingThem) {
  // The script line starts with two spaces and the style line with none, yet both must end up at
  // the depth of their element. The text after the indent, such as "a={b:1}", stays as it is.
  const std::string in = "<div><p>hi</p>\n<script>\n  let a={b:1}\n</script>\n<style>\na{color:red}\n</style></div>";
  const std::string out =
      "<div>\n  <p>hi</p>\n  <script>\n    let a={b:1}\n  </script>\n  <style>\n    a{color:red}\n  </style>\n</div>\n";
  EXPECT_EQ(describe(run("html.format", in)), "replace[" + out + "] Formatted HTML. success");
  // Feeding the result back checks that placing the blocks again does not indent them further.
  EXPECT_EQ(describe(run("html.format", out)), "replace[" + out + "] HTML is already formatted. info");
  const Json tabs = indent_params("tab", 4);
  EXPECT_EQ(output_of("html.format", "<ul><li>a</li></ul>", &tabs), "<ul>\n\t<li>a</li>\n</ul>\n");
}

TEST(MarkupFormatters, SvelteRoutesEachBlockToItsFormatter) {
  // The type annotation and the nested rule are valid only in TypeScript and SCSS, so this input
  // formats only if the lang attribute picks the formatter of each block.
  const std::string in =
      "<script lang=\"ts\">\nlet a:number={b:1}.b\n</script>\n<div   class=\"x\">{a}</div>\n"
      "<style lang=\"scss\">\na{b{color:red}}\n</style>\n";
  const std::string out =
      "<script lang=\"ts\">\n  let a: number = { b: 1 }.b;\n</script>\n\n<div class=\"x\">{a}</div>\n\n"
      "<style lang=\"scss\">\n  a {\n    b {\n      color: red;\n    }\n  }\n</style>\n";
  EXPECT_EQ(describe(run("svelte.format", in)), "replace[" + out + "] Formatted Svelte. success");
  EXPECT_EQ(describe(run("svelte.format", out)), "replace[" + out + "] Svelte is already formatted. info");
  const Json tabs = indent_params("tab", 4);
  // The body of a block sits one level inside its tag, so "return 1;" gets two tabs here where
  // javascript.format alone gives one. The markup between the blocks stays on one line.
  EXPECT_EQ(output_of("svelte.format", "<script>\nfunction f(){return 1}\n</script>\n<div><p>x</p></div>\n<style>\na{color:red}\n</style>\n", &tabs),
            "<script>\n\tfunction f() {\n\t\treturn 1;\n\t}\n</script>\n\n<div><p>x</p></div>\n\n<style>\n\ta {\n\t\tcolor: red;\n\t}\n</style>\n");
  // Indented Sass has no formatter here: kept as written.
  EXPECT_EQ(output_of("svelte.format", "<p>x</p>\n<style lang=\"sass\">\na\n  color: red\n</style>\n"),
            "<p>x</p>\n\n<style lang=\"sass\">\na\n  color: red\n</style>\n");
}

// A script whose type is data (JSON, a shader, a template) is never read as JavaScript.
TEST(MarkupFormatters, SvelteKeepsScriptsOfOtherTypesAsWritten) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Data scripts get line breaks around their content, but the content itself is unchanged, down
  // to the missing space in "1,\"b\"". In the second case the module script is still formatted as
  // JavaScript and moves ahead of the markup, while the shader stays inside its head element.
  const Case cases[] = {
      {"<script type=\"application/json\">{\"a\": 1,\"b\":[1,2]}</script>\n<p>hi</p>\n",
       "<script type=\"application/json\">\n{\"a\": 1,\"b\":[1,2]}\n</script>\n\n<p>hi</p>\n"},
      {"<svelte:head><script type='x-shader/x-fragment'>void main(){gl_FragColor=vec4(1);}</script></svelte:head>\n"
       "<script type=\"module\">let a=1</script>\n",
       "<script type=\"module\">\n  let a = 1;\n</script>\n\n<svelte:head\n  ><script type=\"x-shader/x-fragment\">\n"
       "void main(){gl_FragColor=vec4(1);}\n  </script></svelte:head\n>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(run("svelte.format", c.in)), "replace[" + c.out + "] Formatted Svelte. success");
}

TEST(MarkupFormatters, AScriptThatDoesNotParseFailsSvelteButNotHtml) {
  const std::string in = "<p>x</p>\n<script>\nlet a = {\n</script>\n";
  const std::string svelte = describe(run("svelte.format", in));
  EXPECT_TRUE(svelte.starts_with("fail Invalid Svelte: ")) << svelte;
  // The position counts from the start of the component: line 3, not the script's line 2.
  EXPECT_NE(svelte.find(":3:7"), std::string::npos) << svelte;
  // The HTML formatter places script text without parsing it, so the unclosed brace goes through.
  EXPECT_EQ(describe(run("html.format", in)), "replace[<p>x</p>\n<script>\n  let a = {\n</script>\n] Formatted HTML. success");
  // A fault in the markup itself gets the same prefix as a fault in a script.
  EXPECT_TRUE(describe(run("svelte.format", "<div>{#if}</p>")).starts_with("fail Invalid Svelte: "));
}

TEST(FormatterHost, CancelDuringALongFormatReturnsPromptlyAndTheNextRunWorks) {
  const std::string& text = long_script();
  ASSERT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");  // the host is warm
  // Read after the warm-up run, because pid() gives -1 while no host is running.
  const pid_t pid = FormatterHost::shared().pid();
  std::atomic<bool> cancel{false};
  // The cancel has to come from a second thread, since run() blocks this one. Waiting for CPU use
  // first makes it land in the middle of the format, not before the host has begun.
  std::thread canceller([&] {
    wait_until_formatting(pid);
    cancel = true;
  });
  const std::string got = describe(run("javascript.format", text, nullptr, &cancel));
  canceller.join();
  // Answered without waiting for the format: the host was killed, and is started again on the next use.
  EXPECT_EQ(got, "fail Transformation cancelled.");
  EXPECT_EQ(FormatterHost::shared().pid(), -1);
  EXPECT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");
}

TEST(FormatterHost, AHostKilledMidFormatFailsThatRunOnly) {
  long_script();
  ASSERT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");
  const pid_t pid = FormatterHost::shared().pid();
  // This has to stop the test, not just record a failure: kill() with -1 would signal every
  // process the user may signal, and with 0 the whole process group of the test.
  ASSERT_GT(pid, 0);
  std::thread killer([pid] {
    wait_until_formatting(pid);
    kill(pid, SIGKILL);
  });
  // This call blocks until the killer thread ends the host, and must then return a failure instead
  // of waiting for an answer that cannot come.
  const std::string got = describe(run("javascript.format", long_script()));
  killer.join();
  EXPECT_EQ(got, "fail The formatter stopped while formatting (killed by signal 9).");
  EXPECT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");
  // A different pid shows that the run above was served by a newly started host.
  EXPECT_NE(FormatterHost::shared().pid(), pid);
}

TEST(FormatterHost, ACancelWhileQueuedLeavesTheRunningFormatAlone) {
  long_script();
  ASSERT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");
  const pid_t pid = FormatterHost::shared().pid();
  std::atomic<bool> first_cancel{false};
  std::string first;
  // Each run has its own cancel flag, so one can be cancelled without touching the other.
  std::thread running([&] { first = describe(run("javascript.format", long_script(), nullptr, &first_cancel)); });
  // The CSS run may start only once the long format occupies the host; otherwise it could be
  // served at once and never queue.
  wait_until_formatting(pid);
  std::atomic<bool> queued_cancel{false};
  std::string queued;
  std::thread waiting([&] { queued = describe(run("css.format", "a{}", nullptr, &queued_cancel)); });
  // Gives the second run time to reach the queue. With the flag set any earlier, it could be
  // cancelled on entry and the wait would go untested.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  queued_cancel = true;
  waiting.join();
  EXPECT_EQ(queued, "fail Transformation cancelled.");
  EXPECT_EQ(FormatterHost::shared().pid(), pid);  // the running format was not disturbed
  // Ends the long format early, so the test need not sit through it. The thread must be joined
  // before it goes out of scope, or the program terminates.
  first_cancel = true;
  running.join();
  EXPECT_EQ(first, "fail Transformation cancelled.");
}

// Deep nesting traps the WebAssembly formatter; the trapped module failed every later script run.
TEST(FormatterHost, AFormatterThatTrapsFailsThatInputOnly) {
  // The number 1 inside 600 pairs of parentheses is valid in both languages, so a failure here
  // comes from the depth and not from the syntax.
  const std::string deep = std::string(600, '(') + "1" + std::string(600, ')');
  for (const char* id : {"javascript.format", "typescript.format"}) {
    const std::string got = describe(run(id, deep));
    EXPECT_TRUE(got.starts_with("fail The formatter failed on this input (")) << id << ": " << got;
    // Both script formatters are tried after each trap, because the damage could show in the other
    // one as well.
    EXPECT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n") << "after " << id;
    EXPECT_EQ(output_of("typescript.format", "let a:number=1"), "let a: number = 1;\n") << "after " << id;
  }
  const std::string svelte = describe(run("svelte.format", "<script>\n" + deep + "\n</script>\n"));
  EXPECT_TRUE(svelte.starts_with("fail The formatter failed on this input (")) << svelte;
  // The generated TypeScript goes through the TypeScript formatter, so this also shows that it
  // works after the trap inside the component.
  EXPECT_TRUE(describe(run("json.to-typescript", "{\"a\":1}")).starts_with("replace[")) << "after svelte.format";
  // A syntax fault stays the input's fault.
  EXPECT_TRUE(describe(run("javascript.format", "let a = {")).starts_with("fail Invalid JavaScript: "));
}

TEST(FormatterHost, AHostOverItsMemoryLimitIsStopped) {
  long_script();
  // 1 << 20 bytes is 1 MiB, the figure the failure message must repeat.
  FormatterHost::shared().set_memory_limit(std::size_t{1} << 20);
  const std::string got = describe(run("javascript.format", long_script()));
  // The host object is shared by all tests in the process, so the limit must go up to 4 GiB again
  // before anything else runs. The shift is done in std::size_t because 4 << 30 does not fit in an
  // int.
  FormatterHost::shared().set_memory_limit(std::size_t{4} << 30);
  EXPECT_EQ(got, "fail The formatter used more than 1 MiB of memory and was stopped.");
  EXPECT_EQ(output_of("javascript.format", "let a=1"), "let a = 1;\n");
}

}  // namespace
}  // namespace tw::transform
