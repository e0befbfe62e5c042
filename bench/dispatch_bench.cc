// The cost of one command's road through the dispatcher, synchronous and asynchronous.
#include <benchmark/benchmark.h>

#include "platform/headless/headless.h"

namespace {

// The app is built once, ahead of the timed loop, so its start-up cost stays out of the figure.
void BM_SyncCommand(benchmark::State& state) {
  auto app_ptr = tw::make_headless_app();
  tw::App& app = *app_ptr;
  for (auto _ : state) benchmark::DoNotOptimize(tw::call_command(app, "get_app_info"));
}
BENCHMARK(BM_SyncCommand);

void BM_ArgumentRead(benchmark::State& state) {
  auto app_ptr = tw::make_headless_app();
  tw::App& app = *app_ptr;
  // Parsed once outside the loop, so reading the JSON text is not part of the time per call.
  auto args = tw::Json::parse(R"({"checked": true})");
  for (auto _ : state) benchmark::DoNotOptimize(tw::call_command(app, "set_menu_word_wrap", args));
}
BENCHMARK(BM_ArgumentRead);

}  // namespace

BENCHMARK_MAIN();
