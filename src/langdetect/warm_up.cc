#include "langdetect/warm_up.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "langdetect/detect.h"
#include "langdetect/detectors.h"
#include "langdetect/features.h"
#include "langdetect/file_name.h"
#include "langdetect/scoring.h"

namespace tw::langdetect {

void warm_up_detection() {
  (void)file_name_index();
  (void)extension_index();
  (void)file_name_patterns();
  (void)shebang_patterns();
  (void)compiled_profiles();
  constexpr std::string_view kSample = "import os\n\ndef main():\n    print(\"hello\")\n";
  (void)compute_content_features(kSample);
  constexpr LanguageFamily kAllFamilies[] = {LanguageFamily::Prose, LanguageFamily::Data,  LanguageFamily::Markup,
                                             LanguageFamily::Code,  LanguageFamily::Shell, LanguageFamily::Config};
  (void)score_profiles(kSample, kAllFamilies);
  // Custom detectors may compile patterns of their own on their first call.
  for (const DetectorEntry& entry : custom_detectors()) (void)entry.detector(kSample, false);
  (void)late_detectors();
  (void)early_detectors();
  (void)detect(kSample, std::nullopt);
  // Every profile's scans, the commonest texts' first: the sample reached only the profiles of its families.
  for (const CompiledProfile& profile : compiled_profiles()) profile.all_patterns.prepare_ascii_scan();
  for (const CompiledProfile& profile : compiled_profiles()) profile.all_patterns.prepare_scan();
  // Last, as only texts with non-ASCII word characters need them.
  for (const CompiledProfile& profile : compiled_profiles()) profile.all_patterns.prepare_unicode_scan();
}

void start_detection_warm_up() {
  std::thread([] {
    pthread_setname_np(pthread_self(), "tw-detect-warm");
    // Below the window's threads, so that starting up never waits for it.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    warm_up_detection();
  }).detach();
}

}  // namespace tw::langdetect
