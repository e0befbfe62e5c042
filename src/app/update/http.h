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

// libcurl with the system's certificate store, connect and low-speed timeouts, redirects followed.
class CurlHttpClient : public HttpClient {
 public:
  Result<HttpResponse> get(const std::string& url, const std::map<std::string, std::string>& headers) override;
};

}  // namespace tw
