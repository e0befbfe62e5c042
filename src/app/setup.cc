/*
 * Prepares the App before a window exists: opens the storage, registers the shared state objects
 * that other code looks up by type, then starts the autosave worker. A separate step posts a sweep
 * of the notes folder to the blocking pool, and it needs the storage to be registered already.
 */
#include "app/setup.h"

#include "app/shell_state.h"
#include "csv/session_registry.h"
#include "files/commands/file_read_cancellations.h"
#include "files/stale_temp_files.h"
#include "markdown/preview_state.h"
#include "search/search_state.h"
#include "search/sidebar_search_state.h"
#include "store/autosave_registry.h"
#include "store/autosave_worker.h"
#include "store/document_registry.h"
#include "store/notes_root.h"
#include "store/save_coordinator.h"
#include "store/storage.h"
#include "transform/transformation_registry.h"

namespace tw {

Status setup_app(App& app) {
  // A storage failure returns here, before any object is registered or the worker starts.
  if (auto opened = open_app_storage(app); !opened) return opened;

  app.manage(std::make_shared<FileReadCancellations>());
  app.manage(std::make_shared<DocumentRegistry>());
  app.manage(std::make_shared<ExternalOpenState>());
  app.manage(std::make_shared<SidebarSearchState>());
  app.manage(std::make_shared<TransformationRegistry>());
  app.manage(std::make_shared<EditorFindState>());
  app.manage(std::make_shared<MarkdownPreviewState>());
  app.manage(std::make_shared<CsvSessionRegistry>());
  app.manage(std::make_shared<ClipboardCopyRegistry>());
  app.manage(std::make_shared<AutosaveRegistry>());
  app.manage(std::make_shared<SaveCoordinator>(app.runtime()));
  app.manage(std::make_shared<UpdateOperationState>());
  // Started last, when the registries and the save coordinator can already be looked up.
  start_autosave_worker(app);
  return {};
}

void sweep_notes_folder_at_start(App& app) {
  auto storage = app.state<AppStorage>();
  if (!storage) return;
  // The task holds its own copy of the storage handle and not the App reference.
  app.runtime().blocking_pool().post([storage] {
    if (auto root = effective_notes_root(*storage)) files::sweep_folder_once(root->path);
  });
}

}  // namespace tw
