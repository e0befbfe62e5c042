/*
 * Checks which directive names a Dockerfile or an nginx site, and what file name comes of it. The
 * first two tests call the namers directly and compare raw names, before any slug is made. The
 * last one passes whole files through `suggest_file_name`, where the hint selects the namer and
 * the extension. Rows with two directives mostly settle which one ranks higher.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "langnaming/languages/server_config.h"
#include "langnaming/naming.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// `FROM scratch` gives no name of its own, so the rows that start with it let the command, the
// variable, the directory or the port decide. An image is reduced to its last path part without
// the tag: `acme/tools/api:1.2` becomes `api`. Only two FROM lines are examined, and the bare
// bases `alpine` and `debian` use up both, so `golang` on the third is not reached.
TEST(DockerfileNamer, LabelStageImageCommandAppAndPort) {
  const NamerCase cases[] = {
      {"the label comes first", "LABEL org.opencontainers.image.title=\"Order Service\"\nFROM node:20 AS build\n",
       "Order Service"},
      {"stage", "FROM node:20-alpine AS build\n", "build"},
      {"builder is never a stage name, the image is", "FROM maven:3.9 AS builder\nFROM alpine:3.19\n", "maven"},
      {"a bare base image gives nothing", "FROM alpine:3.19\n", std::nullopt},
      {"the last part of the image", "FROM acme/tools/api:1.2\n", "api"},
      {"platform flag", "FROM --platform=linux/amd64 node:22-slim\n", "node"},
      {"keywords in any case", "from node:20 as web\n", "web"},
      {"stage names compare exactly", "FROM node:20 AS Builder\n", "Builder"},
      {"an absolute command is no word: the port", "FROM scratch\nCMD [\"/app/server\"]\nEXPOSE 8080\n",
       "port-8080"},
      {"array-form command", "FROM scratch\nCMD [\"gunicorn\", \"app:app\"]\n", "gunicorn"},
      {"bash is no name", "FROM scratch\nCMD [\"bash\", \"-c\", \"x\"]\n", std::nullopt},
      {"shell-form sh", "FROM scratch\nENTRYPOINT sh run.sh\n", std::nullopt},
      {"application variable", "FROM scratch\nENV APP_NAME=billing\nWORKDIR /app/other\n", "billing"},
      {"working directory", "FROM scratch\nWORKDIR /app/billing\n", "billing"},
      {"a directory elsewhere", "FROM scratch\nWORKDIR /usr/src/app\n", std::nullopt},
      {"a third FROM line is never looked at", "FROM alpine\nFROM debian\nFROM golang:1.22\n", std::nullopt},
      {"CRLF: no FROM line matches, the rest still do",
       "FROM node:20 AS web\r\nEXPOSE 3000\r\n", "port-3000"},
  };
  expect_namer(name_dockerfile, cases);
}

// The choice of line comes before the test of its value: when the first `server_name` holds only
// `_`, a good name on a later line is not tried. A location path loses its outer slashes and joins
// the rest with hyphens, so `/api/orders/` gives `api-orders`. The row with `//` expects an empty
// string, not `std::nullopt`: the pattern matched, but nothing was left of the path.
TEST(NginxNamer, ServerNameUpstreamPortLocation) {
  const NamerCase cases[] = {
      {"first server name of the line", "server {\n  server_name intranet portal;\n}\n", "intranet"},
      {"catch-all and a port", "server {\n  listen 80;\n  server_name _;\n}\n", "nginx-80"},
      {"localhost and an upstream", "upstream backend { server 127.0.0.1:8000; }\nserver_name localhost;\n",
       "backend"},
      {"only the first server_name line counts",
       "server { server_name _; }\nserver { server_name shop.example.com; }\n", std::nullopt},
      {"location path", "location / {}\nlocation /api/orders/ {}\n", "api-orders"},
      {"only the root location", "location / {}\n", std::nullopt},
      // The path needs a character after its slash, so "location /" never matches at all.
      {"the first matching location decides", "location / {}\nlocation /first {}\nlocation /second {}\n", "first"},
      {"regular-expression location", "location ~ /images/ {}\n", "images"},
      {"an empty word", "location // {}\n", ""},
      {"upstream beats the port", "upstream app_servers {}\nlisten 8080;\n", "app_servers"},
  };
  expect_namer(name_nginx, cases);
}

// In the Dockerfile the stage `builder` is refused and the image `golang:1.22` names the file,
// ahead of the exposed port. In the nginx site the first server name wins over the upstream and
// the port, and its dots become hyphens in the stem.
TEST(ServerConfigNamers, RealisticFilesThroughTheFileName) {
  const NamedFile files[] = {
      {"multi-stage Dockerfile",
       "# syntax=docker/dockerfile:1\nFROM golang:1.22 AS builder\nWORKDIR /src\nCOPY . .\n"
       "RUN go build -o /out/relay ./cmd/relay\n\nFROM gcr.io/distroless/static\nCOPY --from=builder /out/relay "
       "/relay\nEXPOSE 9000\nENTRYPOINT [\"/relay\"]\n",
       "dockerfile", "golang.dockerfile"},
      {"nginx site",
       "upstream api_pool {\n  server 10.0.0.5:8080;\n}\n\nserver {\n  listen 443 ssl;\n  server_name "
       "shop.example.com www.shop.example.com;\n  location /api/ {\n    proxy_pass http://api_pool;\n  }\n}\n",
       "nginx", "shop-example-com.conf"},
      {"an empty location word gives the default stem", "location // {}\n", "nginx", ""},
  };
  for (const NamedFile& f : files) {
    const std::string filename = suggest_file_name(f.content, f.hint).filename;
    // An empty expected name marks the row that ends in the default stem; only its prefix and
    // extension are compared.
    if (std::string_view(f.filename).empty()) {
      EXPECT_TRUE(filename.starts_with("vellum-") && filename.ends_with(".conf")) << filename;
    } else {
      EXPECT_EQ(filename, f.filename) << f.what;
    }
  }
}

}  // namespace
}  // namespace tw::langnaming
