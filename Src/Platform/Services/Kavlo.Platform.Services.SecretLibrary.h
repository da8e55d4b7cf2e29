#pragma once

// The Secret Service client library, opened when the credential store is
// first used rather than when the engine loads: a process that never reads
// or writes a credential never maps it nor the GLib it is built on. The
// engine is built with its headers but not linked with it; of the engine
// only the credential store includes this header, and it calls the library
// through the table below, never by the functions' own names.

#include "Platform/Kavlo.Platform.SharedLibrary.h"

#include <libsecret/secret.h>

#include <string>

// The headers' macro forms would stand in for the table's calls of these.
#undef g_object_ref
#undef g_str_equal

namespace Kavlo::Platform::SecretLibrary {

// The library's functions (GLib's reached through it) the store calls,
// libsecret's first so that another library is refused by one of those.
#define KAVLO_SECRET_FUNCTIONS(F)                                                                                      \
  F(secret_password_clear_finish)                                                                                      \
  F(secret_password_clearv)                                                                                            \
  F(secret_password_search_finish)                                                                                     \
  F(secret_password_searchv)                                                                                           \
  F(secret_password_store_finish)                                                                                      \
  F(secret_password_storev)                                                                                            \
  F(secret_retrievable_get_attributes)                                                                                 \
  F(secret_retrievable_retrieve_secret)                                                                                \
  F(secret_retrievable_retrieve_secret_finish)                                                                         \
  F(secret_value_get_text)                                                                                             \
  F(secret_value_unref)                                                                                                \
  F(g_cancellable_cancel)                                                                                              \
  F(g_cancellable_new)                                                                                                 \
  F(g_error_free)                                                                                                      \
  F(g_free)                                                                                                            \
  F(g_hash_table_insert)                                                                                               \
  F(g_hash_table_lookup)                                                                                               \
  F(g_hash_table_new_full)                                                                                             \
  F(g_hash_table_unref)                                                                                                \
  F(g_list_free_full)                                                                                                  \
  F(g_main_context_iteration)                                                                                          \
  F(g_main_context_new)                                                                                                \
  F(g_main_context_pop_thread_default)                                                                                 \
  F(g_main_context_push_thread_default)                                                                                \
  F(g_main_context_unref)                                                                                              \
  F(g_object_ref)                                                                                                      \
  F(g_object_unref)                                                                                                    \
  F(g_source_attach)                                                                                                   \
  F(g_source_destroy)                                                                                                  \
  F(g_source_set_callback)                                                                                             \
  F(g_source_unref)                                                                                                    \
  F(g_str_equal)                                                                                                       \
  F(g_str_hash)                                                                                                        \
  F(g_strdup)                                                                                                          \
  F(g_timeout_source_new)

// The addresses of one opened copy of the library, each typed as the
// header declares the function, so calls are checked against it.
struct TFunctions
{
  KAVLO_SECRET_FUNCTIONS(KAVLO_LIBRARY_TABLE_MEMBER)
};

// The file the store opens.
inline constexpr const char* DefaultFileName = "libsecret-1.so.0";

// The functions of DefaultFileName, opened by the first call, once, whichever
// thread makes it. Raises EOSError naming the library and what is wrong when
// it cannot be opened or lacks a function; the next call tries again.
const TFunctions& Functions();
// Opens the file (a name or a path) as the library, with the same errors. An
// opened library stays open for the process.
TFunctions Open(const std::string& fileName);

} // namespace Kavlo::Platform::SecretLibrary
