#include "Platform/Services/Kavlo.Platform.Services.DisplayWindows.h"

#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayLibrary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <thread>

namespace Kavlo::Platform {

namespace {

// A reply or event of the library, which the caller frees.
struct TFree
{
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// The atoms the hints are named by, in the order of AtomNames.
enum TAtom : std::size_t {
  aClientList,
  aWindowType,
  aWindowTypeDialog,
  aState,
  aStateModal,
  aPid,
  aName,
  aUtf8String,
  aProtocols,
  aDeleteWindow,
  aCloseWindow,
  aAtomCount
};
constexpr const char* AtomNames[aAtomCount] = {"_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
                                               "_NET_WM_STATE",    "_NET_WM_STATE_MODAL", "_NET_WM_PID",
                                               "_NET_WM_NAME",     "UTF8_STRING",         "WM_PROTOCOLS",
                                               "WM_DELETE_WINDOW", "_NET_CLOSE_WINDOW"};

// The longest a call waits for the display: for a reply, or for the
// server's greeting when connecting.
constexpr int ReplyWaitMs = 2000;

// The most of a property that is read, in 32-bit units (a title of up to
// 4096 bytes, a list of 1024 windows or atoms).
constexpr std::uint32_t PropertyLength = 1024;
// The most windows whose names one dialog's texts visit.
constexpr std::size_t MaxTextWindows = 256;

// Text of a property of type STRING (Latin-1, as the X11 protocol has it)
// or UTF8_STRING (checked, a bad sequence becoming U+FFFD), as UTF-8.
std::string DecodeTitle(std::string_view bytes, bool utf8)
{
  std::string text;
  for (std::size_t pos = 0; pos < bytes.size();)
    AppendUtf8(text, utf8 ? DecodeUtf8(bytes, pos) : static_cast<unsigned char>(bytes[pos++]));
  return text;
}

// One connection to the display, with its default screen's root window,
// and the X Resource extension's functions when the library is at hand and
// the server has the extension. Requests are sent only until the display is
// taken as frozen; the few sent before fit in the socket's buffer, so a
// frozen server never blocks their sending. Owned by its one user (a dialog
// monitor's thread); it has no lock.
class TXcbDisplayWindows : public IDisplayWindows
{
public:
  TXcbDisplayWindows(const DisplayLibrary::TFunctions& x, const DisplayLibrary::TResourceFunctions* resource,
                     xcb_connection_t* connection, xcb_window_t root)
    : X(x), FConnection(connection), FRoot(root)
  {
    // Asked first, so its answer is in when the atoms' are.
    if (resource)
      X.xcb_prefetch_extension_data(FConnection, resource->xcb_res_id);
    xcb_intern_atom_cookie_t cookies[aAtomCount];
    for (std::size_t atom = 0; atom < aAtomCount; ++atom) {
      const std::string_view name = AtomNames[atom];
      cookies[atom] = X.xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    }
    for (std::size_t atom = 0; atom < aAtomCount; ++atom) {
      const TReply<xcb_intern_atom_reply_t> reply = Reply<xcb_intern_atom_reply_t>(cookies[atom].sequence);
      FAtoms[atom] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    if (resource && !FFrozen) {
      const xcb_query_extension_reply_t* extension = X.xcb_get_extension_data(FConnection, resource->xcb_res_id);
      if (extension && extension->present)
        FResource = resource;
    }
  }
  ~TXcbDisplayWindows() override { X.xcb_disconnect(FConnection); }

  std::vector<TDisplayWindow> TopLevelWindows() override
  {
    DropEvents();
    std::vector<std::uint32_t> ids = Values(FRoot, FAtoms[aClientList], XCB_ATOM_WINDOW);
    if (ids.empty())
      ids = Children(FRoot);
    // Every window's two answers are asked for before any is read, so the
    // lot takes one wait.
    std::vector<std::pair<unsigned int, xcb_get_property_cookie_t>> asked;
    for (const std::uint32_t id : ids)
      asked.emplace_back(AskClientProcess(id), AskProperty(id, FAtoms[aPid], XCB_ATOM_CARDINAL));
    std::vector<TDisplayWindow> windows;
    for (std::size_t window = 0; window < ids.size(); ++window) {
      const pid_t client = ClientProcess(asked[window].first);
      const std::vector<std::uint32_t> named = ValuesOf(asked[window].second, XCB_ATOM_CARDINAL);
      windows.push_back({ids[window], client != 0 ? client : named.empty() ? 0 : static_cast<pid_t>(named.front())});
    }
    return windows;
  }

  bool IsDialog(std::uint32_t window) override
  {
    if (FFrozen)
      return false;
    const TReply<xcb_get_window_attributes_reply_t> attributes =
      Reply<xcb_get_window_attributes_reply_t>(X.xcb_get_window_attributes(FConnection, window).sequence);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
      return false;
    const auto holds = [](const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
      return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    };
    if (holds(Values(window, FAtoms[aWindowType], XCB_ATOM_ATOM), FAtoms[aWindowTypeDialog]) ||
        holds(Values(window, FAtoms[aState], XCB_ATOM_ATOM), FAtoms[aStateModal]))
      return true;
    const std::vector<std::uint32_t> owner = Values(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return !owner.empty() && owner.front() != XCB_WINDOW_NONE;
  }

  std::vector<std::string> Texts(std::uint32_t window) override
  {
    std::vector<std::string> texts;
    std::vector<std::uint32_t> pending{window};
    for (std::size_t visited = 0; !pending.empty() && visited < MaxTextWindows; ++visited) {
      const std::uint32_t next = pending.back();
      pending.pop_back();
      if (std::string title; Title(next, title))
        texts.push_back(std::move(title));
      // Depth first in the display's order: the first child is visited next.
      const std::vector<std::uint32_t> children = Children(next);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return texts;
  }

  void RequestClose(std::uint32_t window) override
  {
    const std::vector<std::uint32_t> protocols = Values(window, FAtoms[aProtocols], XCB_ATOM_ATOM);
    if (std::find(protocols.begin(), protocols.end(), FAtoms[aDeleteWindow]) != protocols.end())
      Send(window, window, FAtoms[aProtocols], {FAtoms[aDeleteWindow], XCB_CURRENT_TIME}, XCB_EVENT_MASK_NO_EVENT);
    else
      RequestCloseByManager(window);
  }

  void RequestCloseByManager(std::uint32_t window) override
  {
    // Source indication 2: a tool acting for the user.
    Send(FRoot, window, FAtoms[aCloseWindow], {XCB_CURRENT_TIME, 2},
         XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
  }

private:
  // The reply to the request with this sequence number, waited for at most
  // ReplyWaitMs; nullptr when the request failed (the window has gone), the
  // connection broke or the display is frozen, as it is taken to be from
  // the first reply it keeps back that long.
  template <typename T>
  TReply<T> Reply(unsigned int sequence)
  {
    return TReply<T>(static_cast<T*>(WaitForReply(sequence)));
  }

  void* WaitForReply(unsigned int sequence)
  {
    if (FFrozen || sequence == 0)
      return nullptr;
    X.xcb_flush(FConnection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyWaitMs);
    for (;;) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (X.xcb_poll_for_reply(FConnection, sequence, &reply, &error)) {
        std::free(error);
        return reply;
      }
      const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (X.xcb_connection_has_error(FConnection) || left <= 0) {
        FFrozen = true;
        return nullptr;
      }
      pollfd readable{X.xcb_get_file_descriptor(FConnection), POLLIN, 0};
      ::poll(&readable, 1, static_cast<int>(left));
    }
  }

  // Asks which local process made the window (0: not asked).
  unsigned int AskClientProcess(xcb_window_t window)
  {
    if (!FResource || FFrozen)
      return 0;
    const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return FResource->xcb_res_query_client_ids(FConnection, 1, &spec).sequence;
  }

  // The answer to AskClientProcess; 0 when the server does not know it (a
  // client from another machine) or the window has gone.
  pid_t ClientProcess(unsigned int sequence)
  {
    const TReply<xcb_res_query_client_ids_reply_t> reply = Reply<xcb_res_query_client_ids_reply_t>(sequence);
    if (!reply)
      return 0;
    for (xcb_res_client_id_value_iterator_t ids = FResource->xcb_res_query_client_ids_ids_iterator(reply.get());
         ids.rem > 0; FResource->xcb_res_client_id_value_next(&ids)) {
      if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          FResource->xcb_res_client_id_value_value_length(ids.data) > 0)
        return static_cast<pid_t>(*FResource->xcb_res_client_id_value_value(ids.data));
    }
    return 0;
  }

  // Asks for the window's property (sequence 0: not asked).
  xcb_get_property_cookie_t AskProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
  {
    if (property == XCB_ATOM_NONE || FFrozen)
      return {0};
    return X.xcb_get_property(FConnection, 0, window, property, type, 0, PropertyLength);
  }

  // The 32-bit values of the window's property of that type; empty when it
  // is not set, is of another type or the window has gone.
  std::vector<std::uint32_t> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
  {
    return ValuesOf(AskProperty(window, property, type), type);
  }

  std::vector<std::uint32_t> ValuesOf(xcb_get_property_cookie_t asked, xcb_atom_t type)
  {
    const TReply<xcb_get_property_reply_t> reply = Reply<xcb_get_property_reply_t>(asked.sequence);
    if (!reply || reply->type != type || reply->format != 32)
      return {};
    const auto* values = static_cast<const std::uint32_t*>(X.xcb_get_property_value(reply.get()));
    return {values, values + X.xcb_get_property_value_length(reply.get()) / 4};
  }

  // The window's name: _NET_WM_NAME, else WM_NAME; false when it has none.
  bool Title(xcb_window_t window, std::string& title)
  {
    for (const xcb_atom_t property : {FAtoms[aName], static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
      const TReply<xcb_get_property_reply_t> reply =
        Reply<xcb_get_property_reply_t>(AskProperty(window, property, XCB_ATOM_ANY).sequence);
      if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        continue;
      const std::string_view bytes(static_cast<const char*>(X.xcb_get_property_value(reply.get())),
                                   static_cast<std::size_t>(X.xcb_get_property_value_length(reply.get())));
      title = DecodeTitle(bytes, reply->type == FAtoms[aUtf8String]);
      return true;
    }
    return false;
  }

  // The window's children, bottom first; empty when it has gone.
  std::vector<std::uint32_t> Children(xcb_window_t window)
  {
    if (FFrozen)
      return {};
    const TReply<xcb_query_tree_reply_t> reply =
      Reply<xcb_query_tree_reply_t>(X.xcb_query_tree(FConnection, window).sequence);
    if (!reply)
      return {};
    const xcb_window_t* children = X.xcb_query_tree_children(reply.get());
    return {children, children + X.xcb_query_tree_children_length(reply.get())};
  }

  // Sends a client message about the window to the destination.
  void Send(xcb_window_t destination, xcb_window_t window, xcb_atom_t type, std::initializer_list<std::uint32_t> data,
            std::uint32_t eventMask)
  {
    if (type == XCB_ATOM_NONE || FFrozen)
      return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), std::begin(message.data.data32));
    X.xcb_send_event(FConnection, 0, destination, eventMask, reinterpret_cast<const char*>(&message));
    X.xcb_flush(FConnection);
  }

  // Errors of requests about windows that have gone arrive as events,
  // which nothing else reads.
  void DropEvents()
  {
    while (xcb_generic_event_t* event = X.xcb_poll_for_event(FConnection))
      std::free(event);
  }

  const DisplayLibrary::TFunctions& X;
  const DisplayLibrary::TResourceFunctions* FResource = nullptr;
  xcb_connection_t* const FConnection;
  const xcb_window_t FRoot;
  xcb_atom_t FAtoms[aAtomCount] = {};
  bool FFrozen = false;
};

// Connects to the display, waiting at most ReplyWaitMs for its greeting,
// for which the library itself sets no bound: the library connects on a
// thread of its own, which, once this has given up, drops what it gets.
// nullptr when the display does not answer in time. One connection is made
// at a time (the library reads the authority file through libXau, which
// keeps its file name in a static buffer), so one to a frozen display
// holds up those that follow it until they give up.
xcb_connection_t* Connect(const DisplayLibrary::TFunctions& x, const std::string& name, int& screenNumber)
{
  // Never destroyed: a thread that still connects at exit may hold it.
  static std::mutex& connecting = *new std::mutex;
  // The answer, shared by the caller and the connecting thread (each holds
  // a reference); Lock guards the rest and is taken after connecting.
  struct TAttempt
  {
    std::mutex Lock;
    std::condition_variable Done;
    bool Answered = false;
    bool GivenUp = false;
    xcb_connection_t* Connection = nullptr;
    int ScreenNumber = 0;
  };
  const auto attempt = std::make_shared<TAttempt>();
  std::thread([&x, name, attempt] {
    int screen = 0;
    xcb_connection_t* connection = nullptr;
    {
      const std::lock_guard one(connecting);
      connection = x.xcb_connect(name.c_str(), &screen);
    }
    const std::lock_guard lock(attempt->Lock);
    if (attempt->GivenUp) {
      x.xcb_disconnect(connection);
      return;
    }
    attempt->Connection = connection;
    attempt->ScreenNumber = screen;
    attempt->Answered = true;
    attempt->Done.notify_one();
  }).detach();
  std::unique_lock lock(attempt->Lock);
  if (!attempt->Done.wait_for(lock, std::chrono::milliseconds(ReplyWaitMs), [&] { return attempt->Answered; })) {
    attempt->GivenUp = true;
    return nullptr;
  }
  screenNumber = attempt->ScreenNumber;
  return attempt->Connection;
}

// The X Resource extension's functions; nullptr when its library cannot be
// loaded, so windows are known by their hints alone.
const DisplayLibrary::TResourceFunctions* ResourceFunctions()
{
  try {
    return &DisplayLibrary::ResourceFunctions();
  } catch (const EOSError&) {
    return nullptr;
  }
}

} // namespace

std::unique_ptr<IDisplayWindows> OpenDisplayWindows()
{
  std::string name;
  if (!TEnvironment::TryGetVariable("DISPLAY", name) || name.empty())
    return nullptr;
  const DisplayLibrary::TFunctions* x = nullptr;
  try {
    x = &DisplayLibrary::Functions();
  } catch (const EOSError&) {
    return nullptr;
  }
  int screenNumber = 0;
  xcb_connection_t* const connection = Connect(*x, name, screenNumber);
  if (!connection)
    return nullptr;
  if (x->xcb_connection_has_error(connection)) {
    x->xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = x->xcb_setup_roots_iterator(x->xcb_get_setup(connection));
  for (; screenNumber > 0 && screens.rem > 0; --screenNumber)
    x->xcb_screen_next(&screens);
  if (screens.rem <= 0) {
    x->xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<TXcbDisplayWindows>(*x, ResourceFunctions(), connection, screens.data->root);
}

} // namespace Kavlo::Platform
