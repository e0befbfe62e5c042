// Any HTTP answer to the update check (its first two bytes the status, the rest the body): checking never
// crashes or throws, and it offers a release only from a successful answer and only when that release is
// newer than the running version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update/updater.h"

namespace {

class Answer : public tw::HttpClient {
 public:
  explicit Answer(tw::HttpResponse response) : response_(std::move(response)) {}
  tw::Result<tw::HttpResponse> get(const std::string&, const std::map<std::string, std::string>&) override {
    return response_;
  }

 private:
  tw::HttpResponse response_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const long status = 100 + (data[0] | (data[1] << 8)) % 500;
  Answer http({status, std::string(reinterpret_cast<const char*>(data) + 2, size - 2)});
  const tw::SemanticVersion current{1, 2, 3, "", ""};
  auto updater = tw::Updater::create({{"https://updates.invalid/latest.json"}, ""}, current, http, "/nonexistent");
  if (!updater) __builtin_trap();
  auto release = updater->check();
  if (!release || !*release) return 0;
  if (status < 200 || status > 299) __builtin_trap();
  auto offered = tw::parse_semantic_version((*release)->version);
  if (!offered || tw::compare_versions(*offered, current) <= 0) __builtin_trap();
  return 0;
}
