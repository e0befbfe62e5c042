/*
 * Checks how YAML and TOML texts get a name from their keys and sections. The tables call
 * name_yaml and name_toml directly and expect the raw stem, with spaces and capitals still in it,
 * or no value. The last test sends whole files through the step that also cleans the stem and adds
 * the extension. Rows often differ in a single key, which shows which rule takes over when an
 * earlier one does not fit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "langnaming/naming.h"
#include "langnaming/structured.h"
#include "namer_case.h"

namespace tw::langnaming {
namespace {

// The kind of file is told by which top-level keys occur together, and the name then comes from a
// value that suits that kind. If no kind fits, a plain name or the first key that says something
// is used.
TEST(YamlNamer, KindsOfConfigurationByTheirKeys) {
  // Some rows rest on a small difference. "services" needs an image or a build below it to count
  // as compose, otherwise the name falls to "owner". A first service indented by four is not
  // picked up, which leaves the bare "compose". In the row for the first telling key, "version"
  // and "env" are passed over and "retention_days" is taken. The name of 70 letters comes back
  // with 60.
  const NamerCase cases[] = {
      {"compose: first service", "version: '3.8'\nservices:\n  web:\n    image: nginx\n  db:\n    image: pg\n",
       "web-compose"},
      {"compose: services indented by four", "version: '3'\nservices:\n    web:\n        image: x\n", "compose"},
      {"compose keywords before the first service are passed over",
       "x-defaults:\n  restart: always\n  image: base\nservices:\n  api:\n    build: .\n", "api-compose"},
      {"a volumes block first gives its volume",
       "volumes:\n  data:\nservices:\n  web:\n    image: nginx\n", "data-compose"},
      {"services alone is no compose file", "services:\n  web:\n    port: 80\nowner: ops\n", "owner"},
      {"workflow with a name", "name: CI Build\non: [push]\njobs:\n  test:\n    runs-on: ubuntu-latest\n",
       "CI Build-workflow"},
      {"workflow without", "on: push\njobs:\n  build:\n    steps: []\n", "github-actions-workflow"},
      {"keys compare ignoring ASCII case", "ON: push\nJobs:\n  a: 1\n", "github-actions-workflow"},
      {"manifest with a name", "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: api\n", "Deployment-api"},
      {"manifest without", "apiVersion: v1\nkind: Namespace\n", "Namespace"},
      {"OpenAPI", "openapi: 3.0.0\ninfo:\n  title: Pet Store\n  version: 1.0.0\n", "Pet Store-openapi"},
      {"swagger wins the word", "swagger: '2.0'\nopenapi: x\ninfo:\n  title: Pets\n", "Pets-swagger"},
      {"OpenAPI without a title", "openapi: 3.1.0\npaths: {}\n", "openapi-spec"},
      {"template with a description",
       "AWSTemplateFormatVersion: '2010-09-09'\nDescription: Static site bucket\nResources: {}\n",
       "Static site bucket-cfn"},
      {"template without", "Resources:\n  B: {}\nOutputs:\n  O: {}\n", "cloudformation-template"},
      {"playbook by hosts", "- hosts: webservers\n  tasks:\n    - apt: name=nginx\n", "ansible-webservers"},
      {"playbook by name", "- name: Setup web\n  hosts: all\n", "ansible-Setup web"},
      {"chart", "apiVersion: v2\nname: my-chart\nappVersion: 1.0\ntype: application\n", "helm-my-chart"},
      {"pipeline, inline stages", "image: node:20\nstages: [build, test]\n", "build-gitlab-ci"},
      {"pipeline, block stages", "variables:\n  X: 1\nstages:\n  - compile\n  - test\n", "compile-gitlab-ci"},
      {"pipeline without items", "include: a.yml\nstages:\n", "gitlab-ci"},
      {"CI language", "language: node_js\nscript: npm test\n", "travis-node_js"},
      {"plain name", "name: Inventory\nitems: []\n", "Inventory"},
      {"a long name is cut at 60 characters", "name: " + std::string(70, 'n') + "\n", std::string(60, 'n')},
      {"first telling key", "version: 1\nenv: x\nretention_days: 30\n", "retention_days"},
      {"only words that never name", "env: x\ntrue: 1\n", std::nullopt},
  };
  expect_namer(name_yaml, cases);
  // The same text gives "travis-node_js" in the table above; the underscore turns into a hyphen in
  // suggest_name, not in the namer.
  EXPECT_EQ(suggest_name("language: node_js\nscript: npm test\n", "yaml").stem, "travis-node-js");
}

// A manifest's own name comes first, then settings that betray a tool, then a title, a section or
// a key. The rows without a name show what each step falls back to.
TEST(TomlNamer, ManifestsToolsSectionsAndKeys) {
  // A second [package] section is ignored, so "late" is not used and the section's own title
  // becomes the name. [build] needs a partner such as [registries] to count as cargo
  // configuration; beside [source.crates-io] it is an ordinary section and gives "build". The
  // header [[bin]] is passed over, which leaves the key "name" as the answer, not its value
  // "tool".
  const NamerCase cases[] = {
      {"package", "[package]\nname = \"ripgrep\"\nversion = \"14.0.0\"\n", "ripgrep"},
      {"project", "[build-system]\nrequires = []\n[project]\nname = 'demo'\n", "demo"},
      {"poetry when the project has no name", "[project]\nversion = '1'\n[tool.poetry]\nname = \"poet\"\n", "poet"},
      {"only the first package section counts",
       "[package]\nversion = \"1\"\n[package]\nname = \"late\"\n", "package"},
      {"ruff", "[tool.ruff]\nline-length = 100\n", "ruff-config"},
      {"black", "[tool.black]\n", "black-config"},
      {"mypy", "[tool.mypy]\nstrict = true\n", "mypy-config"},
      {"rustfmt", "max_width = 100\n", "rustfmt"},
      {"rustfmt by edition and tabs", "edition = \"2021\"\nhard_tabs = true\n", "rustfmt"},
      {"clippy", "too-many-arguments-threshold = 9\n", "clippy-config"},
      {"cargo configuration", "[build]\njobs = 4\n[registries]\n", "cargo-config"},
      {"source.crates-io is no source", "[build]\n[source.crates-io]\n", "build"},
      {"title pair", "title = \"TOML Example\"\n[owner]\n", "TOML Example"},
      {"profiles and targets skipped", "[profile.release]\nlto = true\n[dependencies]\nserde = \"1\"\n",
       "dependencies"},
      {"a section's name value", "[server]\nname = \"edge\"\n", "edge"},
      {"top-level keys before a build-system section", "answer = 42\n[build-system]\n", "answer"},
      {"array-of-tables headers are no sections", "[[bin]]\nname = \"tool\"\n", "name"},
      {"section names compare ignoring ASCII case", "[Package]\nname = \"Shout\"\n", "Shout"},
      {"comments and blanks", "# just a comment\n\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  expect_namer(name_toml, cases);
}

// Unlike the tables above, these cases expect complete file names, so lower case, hyphens and the
// extension are part of what is checked.
TEST(ConfigFiles, RealisticFilesThroughTheFileName) {
  // Holds two names: the one under metadata must win over the container's "api" further down,
  // which gives "deployment-checkout-api".
  const std::string k8s =
      "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: checkout-api\n  labels:\n    app: checkout\n"
      "spec:\n  replicas: 3\n  template:\n    spec:\n      containers:\n        - name: api\n          image: "
      "registry.example.com/checkout:1.4\n";
  const std::string workflow =
      "name: Release\n\non:\n  push:\n    tags: ['v*']\n\njobs:\n  build:\n    runs-on: ubuntu-latest\n"
      "    steps:\n      - uses: actions/checkout@v4\n      - run: make release\n";
  const std::string cargo =
      "[package]\nname = \"tarball-sync\"\nversion = \"0.3.1\"\nedition = \"2021\"\n\n[dependencies]\n"
      "tokio = { version = \"1\", features = [\"full\"] }\n";
  // Carries both a project name and a [tool.ruff] section. The project name has to win, or the
  // file would be called after the tool's settings.
  const std::string pyproject =
      "[build-system]\nrequires = [\"hatchling\"]\nbuild-backend = \"hatchling.build\"\n\n[project]\n"
      "name = \"invoice-parser\"\nversion = \"0.1.0\"\n\n[tool.ruff]\nline-length = 100\n";
  // A compose file longer than 5,000 bytes whose cut falls inside a quoted command string.
  std::string compose = "services:\n  gateway:\n    image: traefik:v3\n    ports:\n      - \"80:80\"\n";
  // A round adds 65 bytes, or 66 once the number has two digits, so the loop ends with 4,900 to
  // 4,965 bytes.
  for (int i = 0; compose.size() < 4'900; ++i) {
    compose += "  worker-" + std::to_string(i) + ":\n    image: acme/worker:2\n    restart: unless-stopped\n";
  }
  // The 22 bytes up to and including the opening quote end at 4,987 or before, and the 1,000
  // letters after it run well past 5,000. The cut therefore falls inside the string even if the
  // text before it shifts a little.
  compose += "  cron:\n    command: \"" + std::string(1'000, 'c') + "\"\n";
  const std::string_view seen = namer_input(compose);
  // Confirms that the text really was cut, since the compose file itself is longer.
  ASSERT_EQ(seen.size(), 5'000u);
  // An odd number of quotes means that the last one opened a string which is not closed: two come
  // from the port line and one from the command. Fatal, because the compose case below would prove
  // nothing otherwise.
  ASSERT_EQ(std::count(seen.begin(), seen.end(), '"') % 2, 1) << "the cut must fall inside a string";

  // A row holds a label, the content, the language and the file name wanted. The compose row
  // passes the full text, so the cut happens again inside the naming, and the first service
  // "gateway" must still be found.
  const NamedFile files[] = {
      {"Kubernetes manifest", k8s, "yaml", "deployment-checkout-api.yaml"},
      {"GitHub-style workflow", workflow, "yaml", "release-workflow.yaml"},
      {"docker-compose cut inside a string", compose, "yaml", "gateway-compose.yaml"},
      {"Cargo.toml", cargo, "toml", "tarball-sync.toml"},
      {"pyproject.toml", pyproject, "toml", "invoice-parser.toml"},
  };
  expect_file_names(files);
}

}  // namespace
}  // namespace tw::langnaming
