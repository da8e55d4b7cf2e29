// A program for the dialog monitor's tests: it shows windows on the display
// DISPLAY names and waits until its time is up or it is asked to close.
//
//   Tests.DialogWindow KIND TITLE MESSAGE SECONDS [child]
//
// KIND: "dialog" (a modal dialog, transient for a main window, that closes
// when asked to), "stubborn" (the same dialog, deaf to close requests),
// "normal" (a main window only), "busy" (the dialog, while the program
// keeps the processor busy), "freezing" (the dialog, which when asked to
// close stops the X server whose process DIALOG_WINDOW_SERVER_PID names,
// then waits three seconds and prints "froze the display"). The window shown last is titled TITLE (as
// _NET_WM_NAME, UTF-8) and holds a child window named MESSAGE (as WM_NAME, Latin-1).
// With "child" a child process shows the windows and the program waits for
// it. Prints "closed" or "time is up" and exits 0; 1 on bad use or when the
// display cannot be opened.

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name)
{
  xcb_intern_atom_reply_t* const reply = xcb_intern_atom_reply(
    connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

void SetProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::uint8_t format, const void* data, std::size_t count)
{
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
                      static_cast<std::uint32_t>(count), data);
}

xcb_window_t CreateWindow(xcb_connection_t* connection, xcb_window_t parent, const xcb_screen_t& screen)
{
  const xcb_window_t window = xcb_generate_id(connection);
  const std::uint32_t background = screen.white_pixel;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, parent, 10, 10, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual, XCB_CW_BACK_PIXEL, &background);
  return window;
}

// UTF-8 text of the first 256 code points as Latin-1, the type STRING of
// the X11 protocol.
std::string Latin1(std::string_view text)
{
  std::string bytes;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if ((lead == 0xC2 || lead == 0xC3) && pos + 1 < text.size())
      bytes += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[++pos]) & 0x3F));
    else
      bytes += static_cast<char>(lead);
  }
  return bytes;
}

int ShowWindows(std::string_view kind, std::string_view title, std::string_view message, int seconds)
{
  xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "the display cannot be opened\n");
    return 1;
  }
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = Atom(connection, "WM_DELETE_WINDOW");

  const auto topLevel = [&](xcb_window_t owner) {
    const xcb_window_t window = CreateWindow(connection, screen.root, screen);
    SetProperty(connection, window, Atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    SetProperty(connection, window, protocols, XCB_ATOM_ATOM, 32, &deleteWindow, 1);
    if (owner != XCB_WINDOW_NONE) {
      const xcb_atom_t dialogType = Atom(connection, "_NET_WM_WINDOW_TYPE_DIALOG");
      const xcb_atom_t modal = Atom(connection, "_NET_WM_STATE_MODAL");
      SetProperty(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, &owner, 1);
      SetProperty(connection, window, Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, &dialogType, 1);
      SetProperty(connection, window, Atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, &modal, 1);
    }
    xcb_map_window(connection, window);
    return window;
  };
  const xcb_window_t main = topLevel(XCB_WINDOW_NONE);
  const xcb_window_t shown = kind == "normal" ? main : topLevel(main);
  SetProperty(connection, shown, Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"), 8, title.data(),
              title.size());
  const xcb_window_t text = CreateWindow(connection, shown, screen);
  const std::string latin1 = Latin1(message);
  SetProperty(connection, text, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, latin1.data(), latin1.size());
  xcb_map_window(connection, text);
  xcb_flush(connection);

  const bool closes = kind == "dialog" || kind == "freezing";
  const bool busy = kind == "busy";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool closed = false;
  for (auto now = std::chrono::steady_clock::now(); !closed && now < deadline; now = std::chrono::steady_clock::now()) {
    if (!busy) {
      // Idle until an event comes or the time is up.
      pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
      ::poll(&display, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
        closed =
          closes && request->window == shown && request->type == protocols && request->data.data32[0] == deleteWindow;
      }
      std::free(event);
    }
    if (xcb_connection_has_error(connection))
      break;
  }
  xcb_disconnect(connection);
  if (closed && kind == "freezing") {
    const char* const server = std::getenv("DIALOG_WINDOW_SERVER_PID");
    if (!server || ::kill(static_cast<pid_t>(std::atoi(server)), SIGSTOP) != 0) {
      std::fprintf(stderr, "the X server cannot be stopped\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("froze the display\n");
    std::fflush(stdout);
    return 0;
  }
  std::printf("%s\n", closed ? "closed" : "time is up");
  std::fflush(stdout);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  const bool child = argc == 6 && std::string_view(argv[5]) == "child";
  if (argc != 5 && !child) {
    std::fprintf(stderr, "usage: %s dialog|stubborn|normal|busy|freezing TITLE MESSAGE SECONDS [child]\n", argv[0]);
    return 1;
  }
  const int seconds = std::atoi(argv[4]);
  if (!child)
    return ShowWindows(argv[1], argv[2], argv[3], seconds);
  const pid_t pid = ::fork();
  if (pid == 0)
    std::_Exit(ShowWindows(argv[1], argv[2], argv[3], seconds));
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
