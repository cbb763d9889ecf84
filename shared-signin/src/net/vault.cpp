// The shared record's item in the Secret Service, through libsecret. The item
// is found by the attributes service and username only (the schema name is not
// matched), so items written by other clients with the same attributes count.
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "net/unicode_text.h"
#include "signin/vault.h"

namespace signin {
namespace {

// Lets unique_ptr drop one GObject reference. unique_ptr does not call its deleter for a null
// pointer, so none of these deleters tests for one.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// A plain function with the signature g_list_free_full expects for its per-item callback.
void unref_object(gpointer object) { g_object_unref(object); }

// The items of a search, owned.
class ItemList {
 public:
  // Takes over the list and one reference to each item in it. A null list is GLib's empty list, so
  // a search without matches needs no special case.
  explicit ItemList(GList* list) : list_(list) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(list_, unref_object); }

  guint size() const { return g_list_length(list_); }
  // The list must not be empty, because list_ is null then; callers look at size() first. The
  // pointer is borrowed and no longer owned by anyone once the ItemList is gone, unless a
  // reference is taken.
  SecretItem* first() const { return SECRET_ITEM(list_->data); }

 private:
  GList* list_;
};

// Built on the first call and kept for the life of the process, so the address handed to libsecret
// stays valid.
const SecretSchema& record_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.freedesktop.Secret.Generic";
    // The name is still written on newly stored items; this flag just keeps searches from
    // comparing it.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry with a null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

// Takes ownership of `raw`, so callers must not free or use it afterwards. The fallback covers a
// call that failed without setting an error.
VaultError error_from(GError* raw, const char* fallback) {
  const GErrorPtr error(raw);
  return VaultError{error != nullptr && error->message != nullptr ? error->message : fallback};
}

const char* const kSeveralItems = "several secret-store items match the shared sign-in identity";
const char* const kLocked = "the secret-store collection is locked";

// The connection to the store and the item attributes of one entry.
class EntrySession {
 public:
  // Resolves the entry before contacting the service, so a failure there costs no connection. The
  // session requested here is what secrets are transferred through, and the returned reference
  // passes to the EntrySession.
  static Result<std::unique_ptr<EntrySession>, VaultError> open(const VaultIdentity& identity) {
    auto entry = open_vault_entry(identity);
    if (!entry) return fail(entry.error());
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) return fail(error_from(error, "cannot reach the secret store"));
    if (error != nullptr) g_error_free(error);
    return std::unique_ptr<EntrySession>(
        new EntrySession(GObjectPtr<SecretService>(service), std::move(entry).value()));
  }

  SecretService* service() const { return service_.get(); }
  GHashTable* attributes() const { return attributes_.get(); }
  const VaultEntry& entry() const { return entry_; }

  // Asks for all matches, because without that flag libsecret returns at most one and the callers
  // could not notice duplicates. Unlocking is not requested, so a locked item comes back locked
  // and its user is not prompted.
  Result<std::unique_ptr<ItemList>, VaultError> search(bool load_secrets) const {
    auto flags = static_cast<SecretSearchFlags>(
        SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
    GError* error = nullptr;
    GList* found = secret_service_search_sync(service(), &record_schema(), attributes(), flags,
                                              nullptr, &error);
    if (error != nullptr) {
      // A list that came back along with an error is still released; a null one is fine here.
      g_list_free_full(found, unref_object);
      return fail(error_from(error, "secret-store search failed"));
    }
    return std::make_unique<ItemList>(found);
  }

  // A locked default collection may hide the item: that is an error, not "absent".
  Status<VaultError> check_default_collection_unlocked() const {
    GError* error = nullptr;
    SecretCollection* raw = secret_collection_for_alias_sync(
        service(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error != nullptr) {
      if (raw != nullptr) g_object_unref(raw);
      return fail(error_from(error, "cannot read the default collection"));
    }
    // No error and no collection means that no default collection exists, so nothing locked can be
    // hiding the item.
    if (raw == nullptr) return Done{};
    const GObjectPtr<SecretCollection> collection(raw);
    if (secret_collection_get_locked(collection.get())) return fail(VaultError{kLocked});
    return Done{};
  }

 private:
  // g_hash_table_new copies neither keys nor values, so the table points at the literals and at
  // the text held by entry_. entry_ must therefore stay unchanged and in place while the table is
  // in use, which is why open hands the object out through a unique_ptr instead of moving it.
  EntrySession(GObjectPtr<SecretService> service, VaultEntry entry)
      : service_(std::move(service)),
        entry_(std::move(entry)),
        attributes_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(attributes_.get(), const_cast<char*>("service"),
                        const_cast<char*>(entry_.service.c_str()));
    g_hash_table_insert(attributes_.get(), const_cast<char*>("username"),
                        const_cast<char*>(entry_.user.c_str()));
  }

  GObjectPtr<SecretService> service_;
  // Declared before attributes_, so that it is built first and destroyed after the table that
  // points into it.
  VaultEntry entry_;
  GHashTablePtr attributes_;
};

}  // namespace

// Has three outcomes: an error when the store cannot give a clear answer, an empty optional when
// there is no item or its text is not an acceptable record, and otherwise the record. Callers must
// keep the error apart from the empty optional, as sign_out does.
Result<std::optional<SharedRecord>, VaultError> read_shared_record(const VaultIdentity& identity) {
  auto session = EntrySession::open(identity);
  if (!session) return fail(session.error());
  auto items = session.value()->search(true);
  if (!items) return fail(items.error());

  const guint count = items.value()->size();
  if (count == 0) {
    auto unlocked = session.value()->check_default_collection_unlocked();
    if (!unlocked) return fail(unlocked.error());
    return std::optional<SharedRecord>();
  }
  // With several matches there is no telling which is current, so none is chosen.
  if (count > 1) return fail(VaultError{kSeveralItems});

  SecretItem* item = items.value()->first();
  if (secret_item_get_locked(item)) return fail(VaultError{kLocked});
  SecretValuePtr value(secret_item_get_secret(item));
  // The search may return an item without its secret even when asked to load it, so it is loaded
  // explicitly once and then fetched again.
  if (!value) {
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
      return fail(error_from(error, "cannot load the stored secret"));
    }
    value.reset(secret_item_get_secret(item));
    if (!value) return fail(VaultError{"the secret-store item has no secret"});
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // This view points into `value`, which has to stay alive until the parsing below has copied the
  // fields out.
  const std::string_view secret(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!text::is_valid_utf8(secret)) return fail(VaultError{"the stored secret is not valid UTF-8"});
  return parse_shared_record(secret);
}

// Overwrites the single matching item in place, wherever it is kept, or creates one in the default
// collection when there is none. The secret is stored as given, without checking that it parses as
// a record.
Status<VaultError> vault_store(const VaultIdentity& identity, std::string_view secret) {
  auto session = EntrySession::open(identity);
  if (!session) return fail(session.error());
  auto items = session.value()->search(false);
  if (!items) return fail(items.error());

  const guint count = items.value()->size();
  if (count > 1) return fail(VaultError{kSeveralItems});
  // The length is passed explicitly, since a string_view need not end in a NUL.
  const SecretValuePtr value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* error = nullptr;
  if (count == 1) {
    if (!secret_item_set_secret_sync(items.value()->first(), value.get(), nullptr, &error)) {
      return fail(error_from(error, "cannot set the stored secret"));
    }
    return Done{};
  }
  const VaultEntry& entry = session.value()->entry();
  const std::string label = "Password for '" + entry.user + "' on '" + entry.service + "'";
  if (!secret_service_store_sync(session.value()->service(), &record_schema(),
                                 session.value()->attributes(), SECRET_COLLECTION_DEFAULT,
                                 label.c_str(), value.get(), nullptr, &error)) {
    return fail(error_from(error, "cannot store the secret"));
  }
  return Done{};
}

// Deleting an absent item succeeds, provided that the default collection is not locked. With
// several matches nothing is deleted and an error is returned, which makes sign_out stop before it
// writes the marker.
Status<VaultError> vault_delete(const VaultIdentity& identity) {
  auto session = EntrySession::open(identity);
  if (!session) return fail(session.error());
  auto items = session.value()->search(false);
  if (!items) return fail(items.error());

  const guint count = items.value()->size();
  if (count == 0) return session.value()->check_default_collection_unlocked();
  if (count > 1) return fail(VaultError{kSeveralItems});
  GError* error = nullptr;
  if (!secret_item_delete_sync(items.value()->first(), nullptr, &error)) {
    return fail(error_from(error, "cannot delete the stored secret"));
  }
  return Done{};
}

}  // namespace signin
