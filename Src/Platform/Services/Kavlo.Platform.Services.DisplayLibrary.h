#pragma once

// The X11 client library (xcb) and its X Resource extension (xcb-res),
// opened when a dialog monitor first looks at a display rather than when the
// engine loads: a machine without them, or a run that watches no program,
// never maps them, and one without the extension's library still finds
// windows by their hints. The engine is built with their headers but not
// linked with them; of the engine only the display windows include this
// header, and they call the libraries through the tables below, never by the
// functions' own names.

#include "Platform/Kavlo.Platform.SharedLibrary.h"

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <string>

namespace Kavlo::Platform::DisplayLibrary {

// The library's functions the display windows call.
#define KAVLO_DISPLAY_FUNCTIONS(F)                                                                                     \
  F(xcb_connect)                                                                                                       \
  F(xcb_connection_has_error)                                                                                          \
  F(xcb_disconnect)                                                                                                    \
  F(xcb_flush)                                                                                                         \
  F(xcb_get_extension_data)                                                                                            \
  F(xcb_get_file_descriptor)                                                                                           \
  F(xcb_get_property)                                                                                                  \
  F(xcb_get_property_reply)                                                                                            \
  F(xcb_get_property_value)                                                                                            \
  F(xcb_get_property_value_length)                                                                                     \
  F(xcb_get_setup)                                                                                                     \
  F(xcb_get_window_attributes)                                                                                         \
  F(xcb_get_window_attributes_reply)                                                                                   \
  F(xcb_intern_atom)                                                                                                   \
  F(xcb_intern_atom_reply)                                                                                             \
  F(xcb_poll_for_event)                                                                                                \
  F(xcb_poll_for_reply)                                                                                                \
  F(xcb_prefetch_extension_data)                                                                                       \
  F(xcb_query_tree)                                                                                                    \
  F(xcb_query_tree_children)                                                                                           \
  F(xcb_query_tree_children_length)                                                                                    \
  F(xcb_query_tree_reply)                                                                                              \
  F(xcb_screen_next)                                                                                                   \
  F(xcb_send_event)                                                                                                    \
  F(xcb_setup_roots_iterator)

// The X Resource extension's names: the extension itself and its query of
// the processes behind clients.
#define KAVLO_DISPLAY_RESOURCE_FUNCTIONS(F)                                                                            \
  F(xcb_res_id)                                                                                                        \
  F(xcb_res_query_client_ids)                                                                                          \
  F(xcb_res_query_client_ids_ids_iterator)                                                                             \
  F(xcb_res_client_id_value_next)                                                                                      \
  F(xcb_res_client_id_value_value)                                                                                     \
  F(xcb_res_client_id_value_value_length)

// The addresses of one opened copy of each library, each typed as the
// header declares the name, so calls are checked against it.
struct TFunctions
{
  KAVLO_DISPLAY_FUNCTIONS(KAVLO_LIBRARY_TABLE_MEMBER)
};
struct TResourceFunctions
{
  KAVLO_DISPLAY_RESOURCE_FUNCTIONS(KAVLO_LIBRARY_TABLE_MEMBER)
};

// The files the display windows open.
inline constexpr const char* DefaultFileName = "libxcb.so.1";
inline constexpr const char* ResourceFileName = "libxcb-res.so.0";

// The functions of DefaultFileName, opened by the first call, once, whichever
// thread makes it. Raises EOSError naming the library and what is wrong when
// it cannot be opened or lacks a function; the next call tries again.
const TFunctions& Functions();
// Opens the file (a name or a path) as the library, with the same errors. An
// opened library stays open for the process.
TFunctions Open(const std::string& fileName);
// The functions of ResourceFileName, opened as Functions' are, with the same
// errors.
const TResourceFunctions& ResourceFunctions();
TResourceFunctions OpenResource(const std::string& fileName);

} // namespace Kavlo::Platform::DisplayLibrary
