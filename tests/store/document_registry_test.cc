/*
 * Exercises the registry that hands a window a document handle, an id plus a generation, and
 * checks that handle again on each use. A grant is issued or registered first, then tests change
 * the window, the generation, the disk, the notes folder or the tracked row and present the same
 * handle again. Authorisation rests on the state at the time of the call, so a handle that passed
 * once can be refused later. Managed and tracked checks also need the storage the fixture
 * provides.
 */
#include "store/document_registry.h"

#include "store/tracked_files.h"
#include "store_fixture.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Shared by several refusals: wrong window, wrong generation, unknown id, revoked grant, a path
// that now resolves elsewhere, and a refresh without write permission. Matching it does not tell
// which check refused.
constexpr const char* kInvalid = "Document authorization is invalid or expired.";

class DocumentRegistryTest : public testing::StoreTest {
 protected:
  // Permissions follow from the source, so a kLocal grant cannot manage while a kVellums grant
  // can.
  Result<AuthorizedDocument> grant(const fs::path& path, DocumentSource source, const std::string& window = "main") {
    return issue_document_grant(registry, window, path, source, permissions_for_source(source));
  }
  // Takes the window separately from the handle, so a test can present one window's handle from
  // another.
  Result<AuthorizedDocument> authorize(const AuthorizedDocument& d, DocumentOperation op = DocumentOperation::kRead,
                                       const std::string& window = "main") {
    return authorize_document(registry, window, d.document_id, d.generation, op);
  }
  DocumentRegistry registry;
};

TEST_F(DocumentRegistryTest, OneGrantPerWindowAndFile) {
  auto file = write("a.md");
  auto first = grant(file, DocumentSource::kLocal);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first->document_id.size(), 36u);
  // In the 36-character form the groups before it take 8 + 1 + 4 + 1 characters, so index 14
  // starts the third group, where the version digit sits.
  EXPECT_EQ(first->document_id[14], '7');  // version 7
  EXPECT_EQ(first->generation, 1u);
  EXPECT_TRUE(first->exists);
  EXPECT_FALSE(first->line_ending.has_value());

  // Another spelling of the same path finds the existing grant: id and generation stay, while
  // source and permissions are replaced by the newer ones.
  auto again = grant(at("./a.md"), DocumentSource::kVellums);
  EXPECT_EQ(again->document_id, first->document_id);
  EXPECT_EQ(again->generation, 1u);
  EXPECT_EQ(again->source, DocumentSource::kVellums);
  EXPECT_TRUE(again->permissions.can_manage);

  // Re-registering as not existing never clears `exists`.
  auto kept = registry.register_document("main", again->canonical_path, DocumentSource::kLocal,
                                         permissions_for_source(DocumentSource::kLocal), false);
  EXPECT_TRUE(kept.exists);
  // Permissions are replaced, not merged: registering as kLocal takes away the manage right that
  // kVellums gave.
  EXPECT_FALSE(kept.permissions.can_manage);

  EXPECT_NE(grant(file, DocumentSource::kLocal, "second")->document_id, first->document_id);
}

TEST_F(DocumentRegistryTest, HandlesFromTheWrongWindowOrGenerationOrRevokedAreRefused) {
  auto d = *grant(write("a.md"), DocumentSource::kLocal);
  EXPECT_TRUE(authorize(d).ok());
  EXPECT_EQ(authorize(d, DocumentOperation::kRead, "other").error().message, kInvalid);
  // The grant is at generation 1, so 0 and 2 lie on either side: the match must be exact, neither
  // older nor newer.
  for (std::uint64_t generation : {0u, 2u})
    EXPECT_EQ(authorize_document(registry, "main", d.document_id, generation, DocumentOperation::kRead).error().message,
              kInvalid);
  EXPECT_EQ(authorize_document(registry, "main", "no-such-id", 1, DocumentOperation::kRead).error().message, kInvalid);
  EXPECT_EQ(authorize(d, DocumentOperation::kManage).error().message, "This document grant does not allow that operation.");

  registry.revoke("other", d.document_id);  // not its grant
  EXPECT_TRUE(authorize(d).ok());
  registry.revoke("main", d.document_id);
  EXPECT_EQ(authorize(d).error().message, kInvalid);
  // A new grant for the file starts afresh.
  EXPECT_NE(grant(at("a.md"), DocumentSource::kLocal)->document_id, d.document_id);
}

TEST_F(DocumentRegistryTest, AuthorisationChecksTheFileOnDiskNow) {
  auto moved = *grant(write("dir/moved.md"), DocumentSource::kLocal);
  // The grant is tied to the path and does not follow the file to its new name.
  fs::rename(at("dir/moved.md"), at("dir/elsewhere.md"));
  EXPECT_EQ(authorize(moved).error().message, "Cannot inspect document: No such file or directory");

  auto linked = *grant(write("dir/linked.md"), DocumentSource::kLocal);
  fs::remove(at("dir/linked.md"));
  fs::create_symlink(write("other/linked.md"), at("dir/linked.md"));
  EXPECT_EQ(authorize(linked).error().message, "Document must be a regular, non-symlink file.");

  // Its folder replaced by a link to another folder with a file of the same name: it resolves elsewhere.
  auto d = *grant(write("box/a.md"), DocumentSource::kLocal);
  // Here a.md itself is a regular file, so the symlink refusal above does not apply; the handle
  // fails because box/a.md now resolves to other/a.md.
  write("other/a.md");
  fs::rename(at("box"), at("box-old"));
  fs::create_symlink(at("other"), at("box"));
  EXPECT_EQ(authorize(d).error().message, kInvalid);
}

TEST_F(DocumentRegistryTest, NewPathGrantChecksFreeNameUntilWritten) {
  auto d = register_document_path(registry, "main", at("new.md"), DocumentSource::kLocal,
                                  permissions_for_source(DocumentSource::kLocal));
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_FALSE(d->exists);
  EXPECT_TRUE(authorize(*d, DocumentOperation::kWrite).ok());

  write("new.md");  // something else created it
  EXPECT_EQ(authorize(*d, DocumentOperation::kWrite).error().message, "A file already exists at the new document path.");

  // Once written through the grant, it is an existing file like any other.
  auto refreshed = revalidate_document_grant(registry, "main", d->document_id, d->generation);
  // Refreshing turns `exists` on in the registry under the same id and generation, so the old copy
  // `d`, whose own `exists` is still false, authorises again.
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().message;
  EXPECT_TRUE(refreshed->exists);
  EXPECT_TRUE(authorize(*d, DocumentOperation::kWrite).ok());
  EXPECT_EQ(revalidate_document_grant(registry, "other", d->document_id, d->generation).error().message, kInvalid);
}

TEST_F(DocumentRegistryTest, RefreshNeedsWritePermission) {
  auto file = write("a.md");
  // Registered directly because the grant helper would derive the permissions from the source, and
  // kLocal includes writing.
  auto d = registry.register_document("main", fs::canonical(file), DocumentSource::kLocal, {true, false, false}, true);
  EXPECT_EQ(revalidate_document_grant(registry, "main", d.document_id, d.generation).error().message, kInvalid);
  EXPECT_EQ(authorize(d, DocumentOperation::kWrite).error().message, "This document grant does not allow that operation.");
}

TEST_F(DocumentRegistryTest, VellumMustStayInsideTheNotesFolderInForce) {
  set_notes_root(at("notes"));
  auto vellum = *grant(write("notes/a.md"), DocumentSource::kVellums);
  auto local = *grant(write("elsewhere/b.md"), DocumentSource::kLocal);
  auto managed = [&](const AuthorizedDocument& d) {
    return authorize_managed_document(storage, registry, "main", d.document_id, d.generation,
                                      DocumentOperation::kWrite);
  };
  EXPECT_TRUE(managed(vellum).ok());

  fs::create_directory(at("notes2"));
  set_notes_root(at("notes2"));
  // The file has not moved; the notes folder is looked up at each call, so changing it is enough
  // to refuse the grant. Local documents are not bound to that folder.
  EXPECT_EQ(managed(vellum).error().message, "Managed document escaped the authorized notes root.");
  EXPECT_TRUE(managed(local).ok());

  set_notes_root(at("notes-gone"));
  EXPECT_EQ(managed(vellum).error().message, "Cannot inspect notes directory: No such file or directory");
  // The check reports a missing notes folder and must not create it.
  EXPECT_FALSE(fs::exists(at("notes-gone")));
}

TEST_F(DocumentRegistryTest, TrackedCheckComparesTheRowsSource) {
  set_notes_root(at("notes"));
  auto file = write("notes/a.md");
  auto d = *grant(file, DocumentSource::kVellums);
  auto resolve = [&] {
    return resolve_tracked_document(storage, registry, "main", d.document_id, d.generation,
                                    DocumentOperation::kManage);
  };
  EXPECT_EQ(resolve().error().message, "Document is not tracked by Tarnwick.");
  // The flag true records the file as local, which disagrees with the kVellums grant; the upsert
  // with false below brings the row into line.
  ASSERT_TRUE(track_file_if_absent(storage, file, true).ok());
  EXPECT_EQ(resolve().error().message, "Tracked document source does not match its grant.");
  ASSERT_TRUE(upsert_tracked_file(storage, file, false).ok());
  EXPECT_TRUE(resolve().ok());
  auto conn = open_connection(storage.database_path);
  ASSERT_TRUE(conn->exec("PRAGMA ignore_check_constraints = ON; UPDATE tracked_files SET source = 'Vellums'").ok());
  EXPECT_EQ(resolve().error().message, "Tracked file has an invalid source classification.");
}

TEST_F(DocumentRegistryTest, DescriptorCarriesTheHandleAndTheDisplayForm) {
  auto d = *grant(write("Notes/Plan.MD"), DocumentSource::kLocal);
  auto descriptor = document_descriptor_from_grant(d);
  Json json = serialize_document_descriptor(descriptor);
  EXPECT_EQ(json, (Json{{"documentId", d.document_id},
                        {"generation", 1},
                        {"displayPath", fs::canonical(at("Notes/Plan.MD")).string()},
                        {"fileName", "Plan.MD"},
                        {"source", "local"},
                        {"writable", true}}));
  // The field writer, given a value that holds nothing yet, must produce the same object as the
  // serializer.
  Json answer;
  write_document_descriptor_fields(descriptor, answer["document"]);
  EXPECT_EQ(answer["document"], json);
}

}  // namespace
}  // namespace tw
