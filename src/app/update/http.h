// The updater's HTTP client: one GET at a time, body in memory.
#pragma once

#include <map>
#include <string>

#include "common/result.h"

namespace tw {

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Blocking; the error is the transport's description (no answer, TLS, timeout).
  virtual Result<HttpResponse> get(const std::string& url, const std::map<std::string, std::string>& headers) = 0;
};

struct CurlSettings {
  std::string ca_file;             // empty: the system's certificate store
  long connect_timeout_s = 30;
  long low_speed_time_s = 60;      // a transfer below 1 byte/s for this long is abandoned
};

// libcurl with the system's certificate store, connect and low-speed timeouts, redirects followed.
class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient() = default;
  explicit CurlHttpClient(CurlSettings settings) : settings_(std::move(settings)) {}
  Result<HttpResponse> get(const std::string& url, const std::map<std::string, std::string>& headers) override;

 private:
  CurlSettings settings_;
};

}  // namespace tw
