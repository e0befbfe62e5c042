/*
 * Finds the per-user data folder, prepares the database in it and registers the storage with the
 * application. Opening runs these steps in order and stops at the first failure, so the
 * application object is changed only once the database is ready.
 */
#include "store/app_data.h"

#include <cstdlib>
#include <memory>
#include <system_error>

#include "store/storage.h"

namespace tw {

Result<std::filesystem::path> resolve_app_data_dir() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative XDG_DATA_HOME falls back to HOME, so the data folder never depends
  // on the current directory.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home || !std::filesystem::path(home).is_absolute())
      return fail("Unable to resolve app data directory: neither XDG_DATA_HOME nor HOME names an absolute folder");
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / kAppIdentifier;
}

Result<std::filesystem::path> initialize_storage(const std::filesystem::path& data_dir) {
  // The steps sit in a lambda so that every early return passes through the one place that adds
  // the message prefix.
  auto step = [&]() -> Result<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (!ec && !std::filesystem::is_directory(data_dir, ec))
      ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return fail("Failed to create app data directory: " + ec.message());
    auto db_path = data_dir / kDatabaseFileName;
    auto conn = open_connection(db_path);
    if (!conn) return fail(conn.error());
    if (auto s = apply_schema(*conn); !s) return fail(s.error());
    if (auto s = seed_default_settings(*conn); !s) return fail(s.error());
    return db_path;
  }();
  if (!step) return fail("Failed to initialize app storage: " + step.error().message);
  return step;
}

Status open_app_storage(App& app) {
  auto data_dir = resolve_app_data_dir();
  if (!data_dir) return fail("Failed to initialize app storage: " + data_dir.error().message);
  auto db_path = initialize_storage(*data_dir);
  // Passed on as it is, because initialize_storage has already added the prefix.
  if (!db_path) return fail(db_path.error());
  app.set_data_dir(*data_dir);
  app.manage(std::make_shared<AppStorage>(AppStorage{*db_path}));
  return {};
}

}  // namespace tw
