#include "Platform/Services/Kavlo.Platform.Services.SecretStore.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Services/Kavlo.Platform.Services.SecretLibrary.h"

#include <mutex>

namespace Kavlo::Platform {

namespace {

// The Secret Service library, opened by the first call; every call of it
// goes through this table.
const SecretLibrary::TFunctions& Library()
{
  return SecretLibrary::Functions();
}

const SecretSchema& CredentialSchema()
{
  static const SecretSchema schema = {"org.quenvale.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                        {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"type", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return schema;
}

// An owned attribute table: names and values copied.
class TAttributes
{
public:
  TAttributes()
    : FTable(Library().g_hash_table_new_full(Library().g_str_hash, Library().g_str_equal, Library().g_free,
                                             Library().g_free))
  {}
  ~TAttributes() { Library().g_hash_table_unref(FTable); }
  TAttributes(const TAttributes&) = delete;
  TAttributes& operator=(const TAttributes&) = delete;

  TAttributes& Add(const char* name, const std::string& value)
  {
    Library().g_hash_table_insert(FTable, Library().g_strdup(name), Library().g_strdup(value.c_str()));
    return *this;
  }
  GHashTable* Get() const { return FTable; }

private:
  GHashTable* FTable;
};

void KeyOf(TAttributes& attributes, const std::string& applicationName, std::uint32_t type)
{
  attributes.Add("application", applicationName).Add("type", std::to_string(type));
}

// Raises for a failed call; the store's own text never holds a secret.
void Check(GError* error, const std::string& what)
{
  if (!error)
    return;
  const std::string message = error->message ? error->message : "unknown error";
  const int code = error->code;
  Library().g_error_free(error);
  throw EOSError("The credential store could not " + what + ": " + message, code);
}

std::string Attribute(GHashTable* attributes, const char* name)
{
  const auto* value = static_cast<const char*>(Library().g_hash_table_lookup(attributes, name));
  return value ? value : "";
}

// A main context of its own, current on this thread while the object lives,
// that waits for one asynchronous call. Items found through the synchronous
// calls belong to a private context nobody runs again, so what their release
// queues (their signal subscriptions' cleanup) would never run: items found
// here are released while this context is current, and it runs what is left
// before it goes.
class TOwnMainContext
{
public:
  TOwnMainContext() : FContext(Library().g_main_context_new())
  {
    Library().g_main_context_push_thread_default(FContext);
  }
  ~TOwnMainContext()
  {
    const SecretLibrary::TFunctions& library = Library();
    if (FResult)
      library.g_object_unref(FResult);
    while (library.g_main_context_iteration(FContext, FALSE)) {
    }
    library.g_main_context_pop_thread_default(FContext);
    library.g_main_context_unref(FContext);
  }
  TOwnMainContext(const TOwnMainContext&) = delete;
  TOwnMainContext& operator=(const TOwnMainContext&) = delete;

  static void OnResult(GObject* /*source*/, GAsyncResult* result, gpointer self)
  {
    static_cast<TOwnMainContext*>(self)->FResult = static_cast<GAsyncResult*>(Library().g_object_ref(result));
  }
  // Runs the context until the call handed its result to OnResult.
  GAsyncResult* Wait()
  {
    while (!FResult)
      Library().g_main_context_iteration(FContext, TRUE);
    return FResult;
  }

private:
  GMainContext* FContext;
  GAsyncResult* FResult = nullptr;
};

// The credential store of the session's Secret Service.
class TSecretServiceStore : public ICredentialStore
{
public:
  void Write(const TStoredCredential& credential, TSecretCollection collection) override
  {
    Clear(credential.ApplicationName, credential.Type, "remove the old credential");
    TAttributes attributes;
    KeyOf(attributes, credential.ApplicationName, credential.Type);
    attributes.Add("user", credential.UserName).Add("comment", credential.Comment);
    GError* error = nullptr;
    Library().secret_password_storev_sync(
      &CredentialSchema(), attributes.Get(),
      collection == TSecretCollection::Session ? SECRET_COLLECTION_SESSION : SECRET_COLLECTION_DEFAULT,
      credential.ApplicationName.c_str(), credential.Secret.c_str(), nullptr, &error);
    Check(error, "write the credential");
  }

  std::optional<TStoredCredential> Read(const std::string& applicationName, std::uint32_t type) override
  {
    const SecretLibrary::TFunctions& library = Library();
    TAttributes attributes;
    KeyOf(attributes, applicationName, type);
    TOwnMainContext context;
    library.secret_password_searchv(&CredentialSchema(), attributes.Get(),
                                    static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                    nullptr, &TOwnMainContext::OnResult, &context);
    GError* error = nullptr;
    GList* found = library.secret_password_search_finish(context.Wait(), &error);
    Check(error, "read the credential");
    std::optional<TStoredCredential> result;
    if (found) {
      auto* item = static_cast<SecretRetrievable*>(found->data);
      SecretValue* value = library.secret_retrievable_retrieve_secret_sync(item, nullptr, &error);
      if (!error) {
        GHashTable* stored = library.secret_retrievable_get_attributes(item);
        TStoredCredential credential;
        credential.ApplicationName = applicationName;
        credential.Type = type;
        credential.UserName = Attribute(stored, "user");
        credential.Comment = Attribute(stored, "comment");
        if (value) {
          const gchar* text = library.secret_value_get_text(value);
          credential.Secret = text ? text : "";
        }
        library.g_hash_table_unref(stored);
        result = std::move(credential);
      }
      if (value)
        library.secret_value_unref(value);
      library.g_list_free_full(found, library.g_object_unref);
    }
    Check(error, "read the credential");
    return result;
  }

  void Delete(const std::string& applicationName, std::uint32_t type) override
  {
    if (!Clear(applicationName, type, "delete the credential"))
      throw EOSError(CredentialNotFoundText, CredentialNotFoundError);
  }

private:
  bool Clear(const std::string& applicationName, std::uint32_t type, const std::string& what)
  {
    const SecretLibrary::TFunctions& library = Library();
    TAttributes attributes;
    KeyOf(attributes, applicationName, type);
    GError* error = nullptr;
    const gboolean removed =
      library.secret_password_clearv_sync(&CredentialSchema(), attributes.Get(), nullptr, &error);
    Check(error, what);
    return removed;
  }
};

std::mutex Lock;
ICredentialStorePtr Current;

} // namespace

ICredentialStorePtr CredentialStore()
{
  std::lock_guard guard(Lock);
  if (!Current)
    Current = std::make_shared<TSecretServiceStore>();
  return Current;
}

void SetCredentialStore(ICredentialStorePtr value)
{
  std::lock_guard guard(Lock);
  Current = std::move(value);
}

} // namespace Kavlo::Platform
