#include "Platform/Services/Kavlo.Platform.Services.SecretStore.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Services/Kavlo.Platform.Services.SecretLibrary.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>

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

// How long one call of the Secret Service may take, as long as D-Bus gives
// a method call by default.
constexpr int CallTimeLimitSeconds = 25;
// How often a waiting call looks whether its thread's stop scope asks it to
// give up, in milliseconds.
constexpr guint StopCheckInterval = 50;
// How long a cancelled call may take to hand back its result.
constexpr auto CancelledCallGrace = std::chrono::seconds(1);

// The innermost stop scope of this thread.
thread_local const TCredentialStopScope* CurrentStopScope = nullptr;

// A main context of its own, current on this thread while the object lives,
// on which the store's calls run asynchronously, one at a time: a call
// waits for its result with a time limit and gives up when the thread's
// stop scope asks (the synchronous calls wait without end on a bus that
// never answers). Items found through the synchronous calls would belong to
// a private context nobody runs again, so what their release queues (their
// signal subscriptions' cleanup) would never run: items found here are
// released while this context is current, and it runs what is left before
// it goes.
class TOwnMainContext
{
public:
  TOwnMainContext()
    : FContext(Library().g_main_context_new()),
      FCancellable(Library().g_cancellable_new()),
      FTick(Library().g_timeout_source_new(StopCheckInterval))
  {
    const SecretLibrary::TFunctions& library = Library();
    library.g_main_context_push_thread_default(FContext);
    // Wakes the wait to look at the stop scope; keeps ticking.
    library.g_source_set_callback(
      FTick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    library.g_source_attach(FTick, FContext);
  }
  ~TOwnMainContext()
  {
    const SecretLibrary::TFunctions& library = Library();
    library.g_source_destroy(FTick);
    library.g_source_unref(FTick);
    while (library.g_main_context_iteration(FContext, FALSE)) {
    }
    ReleaseResult();
    library.g_object_unref(FCancellable);
    library.g_main_context_pop_thread_default(FContext);
    library.g_main_context_unref(FContext);
  }
  TOwnMainContext(const TOwnMainContext&) = delete;
  TOwnMainContext& operator=(const TOwnMainContext&) = delete;

  // What a call started on this context is handed.
  GCancellable* Cancellable() const { return FCancellable; }
  static void OnResult(GObject* /*source*/, GAsyncResult* result, gpointer self)
  {
    static_cast<TOwnMainContext*>(self)->FResult = static_cast<GAsyncResult*>(Library().g_object_ref(result));
  }

  // Runs the context until the call started handed its result to OnResult,
  // then gives it to finish. Past the time limit or once the thread's stop
  // scope asks, the call is cancelled and EOSError raised: "The credential
  // store could not " + what + ": " and why.
  template <class TFinish>
  auto Finish(const std::string& what, TFinish finish)
  {
    WaitForResult(what);
    try {
      auto value = finish(FResult);
      ReleaseResult();
      return value;
    } catch (...) {
      ReleaseResult();
      throw;
    }
  }

private:
  void WaitForResult(const std::string& what)
  {
    const SecretLibrary::TFunctions& library = Library();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(CallTimeLimitSeconds);
    while (!FResult) {
      const bool stopped = TCredentialStopScope::StopRequested();
      if (stopped || std::chrono::steady_clock::now() >= deadline)
        GiveUp(what,
               stopped ? "stopped before the Secret Service answered"
                       : "the Secret Service did not answer within " + std::to_string(CallTimeLimitSeconds) + " s");
      library.g_main_context_iteration(FContext, TRUE);
    }
  }

  // Cancels the call and lets it hand back its result for a moment; a call
  // that does not is left to a context nobody runs again.
  [[noreturn]] void GiveUp(const std::string& what, const std::string& why)
  {
    const SecretLibrary::TFunctions& library = Library();
    library.g_cancellable_cancel(FCancellable);
    const auto deadline = std::chrono::steady_clock::now() + CancelledCallGrace;
    while (!FResult && std::chrono::steady_clock::now() < deadline)
      library.g_main_context_iteration(FContext, TRUE);
    throw EOSError("The credential store could not " + what + ": " + why, ETIMEDOUT);
  }

  void ReleaseResult()
  {
    if (FResult)
      Library().g_object_unref(std::exchange(FResult, nullptr));
  }

  GMainContext* FContext;
  GCancellable* FCancellable;
  GSource* FTick;
  GAsyncResult* FResult = nullptr;
};

// The credential store of the session's Secret Service.
class TSecretServiceStore : public ICredentialStore
{
public:
  void Write(const TStoredCredential& credential, TSecretCollection collection) override
  {
    const SecretLibrary::TFunctions& library = Library();
    TOwnMainContext context;
    Clear(context, credential.ApplicationName, credential.Type, "remove the old credential");
    TAttributes attributes;
    KeyOf(attributes, credential.ApplicationName, credential.Type);
    attributes.Add("user", credential.UserName).Add("comment", credential.Comment);
    library.secret_password_storev(&CredentialSchema(), attributes.Get(),
                                   collection == TSecretCollection::Session ? SECRET_COLLECTION_SESSION
                                                                            : SECRET_COLLECTION_DEFAULT,
                                   credential.ApplicationName.c_str(), credential.Secret.c_str(), context.Cancellable(),
                                   &TOwnMainContext::OnResult, &context);
    const std::string what = "write the credential";
    context.Finish(what, [&](GAsyncResult* result) {
      GError* error = nullptr;
      library.secret_password_store_finish(result, &error);
      Check(error, what);
      return true;
    });
  }

  std::optional<TStoredCredential> Read(const std::string& applicationName, std::uint32_t type) override
  {
    const SecretLibrary::TFunctions& library = Library();
    TAttributes attributes;
    KeyOf(attributes, applicationName, type);
    TOwnMainContext context;
    library.secret_password_searchv(&CredentialSchema(), attributes.Get(),
                                    static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                    context.Cancellable(), &TOwnMainContext::OnResult, &context);
    const std::string what = "read the credential";
    GList* found = context.Finish(what, [&](GAsyncResult* result) {
      GError* error = nullptr;
      GList* items = library.secret_password_search_finish(result, &error);
      Check(error, what);
      return items;
    });
    if (!found)
      return std::nullopt;
    const TFoundItems items(found);
    auto* item = static_cast<SecretRetrievable*>(found->data);
    library.secret_retrievable_retrieve_secret(item, context.Cancellable(), &TOwnMainContext::OnResult, &context);
    SecretValue* value = context.Finish(what, [&](GAsyncResult* result) {
      GError* error = nullptr;
      SecretValue* retrieved = library.secret_retrievable_retrieve_secret_finish(item, result, &error);
      Check(error, what);
      return retrieved;
    });
    GHashTable* stored = library.secret_retrievable_get_attributes(item);
    TStoredCredential credential;
    credential.ApplicationName = applicationName;
    credential.Type = type;
    credential.UserName = Attribute(stored, "user");
    credential.Comment = Attribute(stored, "comment");
    if (value) {
      const gchar* text = library.secret_value_get_text(value);
      credential.Secret = text ? text : "";
      library.secret_value_unref(value);
    }
    library.g_hash_table_unref(stored);
    return credential;
  }

  void Delete(const std::string& applicationName, std::uint32_t type) override
  {
    TOwnMainContext context;
    if (!Clear(context, applicationName, type, "delete the credential"))
      throw EOSError(CredentialNotFoundText, CredentialNotFoundError);
  }

private:
  // The items a search found, released with their list.
  class TFoundItems
  {
  public:
    explicit TFoundItems(GList* items) : FItems(items) {}
    ~TFoundItems() { Library().g_list_free_full(FItems, Library().g_object_unref); }
    TFoundItems(const TFoundItems&) = delete;
    TFoundItems& operator=(const TFoundItems&) = delete;

  private:
    GList* FItems;
  };

  static bool Clear(TOwnMainContext& context, const std::string& applicationName, std::uint32_t type,
                    const std::string& what)
  {
    const SecretLibrary::TFunctions& library = Library();
    TAttributes attributes;
    KeyOf(attributes, applicationName, type);
    library.secret_password_clearv(&CredentialSchema(), attributes.Get(), context.Cancellable(),
                                   &TOwnMainContext::OnResult, &context);
    return context.Finish(what, [&](GAsyncResult* result) {
      GError* error = nullptr;
      const gboolean removed = library.secret_password_clear_finish(result, &error);
      Check(error, what);
      return removed != FALSE;
    });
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

TCredentialStopScope::TCredentialStopScope(std::function<bool()> stopRequested)
  : FStopRequested(std::move(stopRequested)), FOuter(CurrentStopScope)
{
  CurrentStopScope = this;
}

TCredentialStopScope::~TCredentialStopScope()
{
  CurrentStopScope = FOuter;
}

bool TCredentialStopScope::StopRequested()
{
  return CurrentStopScope && CurrentStopScope->FStopRequested();
}

} // namespace Kavlo::Platform
