#!/usr/bin/env python3
"""HTTP server for the client tests, on 127.0.0.1 only.

Prints its port on the first line of standard output, then serves until its
standard input closes (the test process ends it that way, or by dying).
With the arguments --tls CERTIFICATE KEY it serves HTTPS.
"""
import base64
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

SEEN = {}
SEEN_LOCK = threading.Lock()
AUTHORIZATION = "Basic " + base64.b64encode(b"user:pass").decode()
SLOW_SECONDS = 60


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        path = urllib.parse.urlsplit(self.path).path
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        with SEEN_LOCK:
            SEEN[path] = SEEN.get(path, 0) + 1
        parts = path.split("/")[1:]
        route = parts[0] if parts else ""

        if route == "echo":
            lines = [self.command, self.path] + ["%s=%s" % item for item in self.headers.items()]
            self.reply(200, ("\n".join(lines) + "\n\n").encode() + body, [("Content-Type", "text/plain")])
        elif route == "count":
            with SEEN_LOCK:
                count = SEEN.get("/" + "/".join(parts[1:]), 0)
            self.reply(200, str(count).encode())
        elif route == "auth":
            if self.headers.get("Authorization") == AUTHORIZATION:
                self.reply(200, b"welcome")
            else:
                self.reply(401, b"denied", [("WWW-Authenticate", 'Basic realm="tests"')])
        elif route == "redirect":
            self.reply(302, b"moved", [("Location", "/echo/redirected")])
        elif route == "goto":
            target = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)["to"][0]
            self.reply(302, b"moved", [("Location", target)])
        elif route == "bytes":
            self.reply(200, b"x" * int(parts[1]))
        elif route == "download":
            self.reply(200, b"file content",
                       [("Content-Disposition", 'attachment; filename="../evil name.txt"')])
        elif route == "status":
            self.reply(int(parts[1]), b"status body")
        elif route == "slow":
            time.sleep(SLOW_SECONDS)
            self.reply(200, b"late")
        else:
            self.reply(404, b"no route")

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up (cancel, time-out) are part of the tests


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if sys.argv[1:2] == ["--tls"]:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
