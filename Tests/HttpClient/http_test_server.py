#!/usr/bin/env python3
"""HTTP server for the client tests, on 127.0.0.1 only.

Prints its port on the first line of standard output, then serves until its
standard input closes (the test process ends it that way, or by dying).
With the arguments --tls CERTIFICATE KEY it serves HTTPS.
"""
import base64
import hashlib
import hmac
import http.server
import os
import ssl
import struct
import sys
import threading
import time
import urllib.parse

SEEN = {}
SEEN_LOCK = threading.Lock()
# The Authorization of each request by path: its scheme ("-" for none), and
# for NTLM the message's number ("NTLM1", "NTLM3").
AUTHORIZATIONS = {}
AUTHORIZATION = "Basic " + base64.b64encode(b"user:pass").decode()
SLOW_SECONDS = 60

# NTLM: the user "user" with the password "pass", whose NT hash (MD4 of the
# password in UTF-16LE) is written out, since MD4 is no longer in hashlib.
NTLM_USER = "user"
NTLM_HASH = bytes.fromhex("36aa83bdcab3c9fdaf321ca42a31c3fc")
NTLM_CHALLENGE = bytes.fromhex("0123456789abcdef")


def ntlm_challenge():
    """An NTLM challenge message (type 2) with target information, so that
    the client answers with an NTLMv2 response."""
    domain = "TESTS".encode("utf-16le")
    info = struct.pack("<HH", 2, len(domain)) + domain + struct.pack("<HH", 0, 0)
    flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00010000 | 0x00080000 | 0x00800000
    header = (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", len(domain), len(domain), 48) +
              struct.pack("<I", flags) + NTLM_CHALLENGE + b"\0" * 8 +
              struct.pack("<HHI", len(info), len(info), 48 + len(domain)))
    return base64.b64encode(header + domain + info).decode()


def ntlm_authenticates(message):
    """Whether an NTLM authenticate message (type 3) proves the password of NTLM_USER."""
    def field(offset):
        length, _, start = struct.unpack_from("<HHI", message, offset)
        return message[start:start + length]
    response = field(20)
    domain = field(28).decode("utf-16le")
    user = field(36).decode("utf-16le")
    if user != NTLM_USER or len(response) <= 16:
        return False
    key = hmac.new(NTLM_HASH, (user.upper() + domain).encode("utf-16le"), hashlib.md5).digest()
    proof = hmac.new(key, NTLM_CHALLENGE + response[16:], hashlib.md5).digest()
    return hmac.compare_digest(proof, response[:16])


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
        authorization = self.headers.get("Authorization", "-")
        scheme = authorization.split(" ")[0]
        message = b""
        if scheme == "NTLM":
            message = base64.b64decode(authorization[5:])
            scheme += str(message[8]) if len(message) > 8 else "?"
        with SEEN_LOCK:
            SEEN[path] = SEEN.get(path, 0) + 1
            AUTHORIZATIONS.setdefault(path, []).append(scheme)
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
        elif route == "authorizations":
            with SEEN_LOCK:
                seen = AUTHORIZATIONS.get("/" + "/".join(parts[1:]), [])
            self.reply(200, ",".join(seen).encode())
        elif route == "windows":
            # Negotiate and NTLM offered, as a server with Windows authentication offers them.
            if scheme == "NTLM1":
                self.reply(401, b"denied", [("WWW-Authenticate", "NTLM " + ntlm_challenge())])
            elif scheme == "NTLM3" and ntlm_authenticates(message):
                self.reply(200, b"welcome")
            else:
                self.reply(401, b"denied", [("WWW-Authenticate", "Negotiate"), ("WWW-Authenticate", "NTLM")])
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
