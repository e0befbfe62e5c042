// The cost of one command's road through the dispatcher, synchronous and asynchronous.
#include <benchmark/benchmark.h>

#include "platform/headless/headless.h"

namespace {

void BM_SyncCommand(benchmark::State& state) {
  tw::App app(std::make_shared<tw::RecordingEvents>());
  for (auto _ : state) benchmark::DoNotOptimize(tw::call_command(app, "get_app_info"));
}
BENCHMARK(BM_SyncCommand);

void BM_ArgumentRead(benchmark::State& state) {
  tw::App app(std::make_shared<tw::RecordingEvents>());
  auto args = tw::Json::parse(R"({"checked": true})");
  for (auto _ : state) benchmark::DoNotOptimize(tw::call_command(app, "set_menu_word_wrap", args));
}
BENCHMARK(BM_ArgumentRead);

}  // namespace

BENCHMARK_MAIN();
