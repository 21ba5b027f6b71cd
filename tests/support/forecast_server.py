#!/usr/bin/env python3
"""A loopback HTTP server for the fetcher's tests.

forecast_server.py STATE_FOLDER [--status "404 Not Found"] [--header "Name: value"]...
                                [--mode complete|chunked|short|hang|trickle|silent|slow|unaccepted]
                                [--tls] [--redirect "PATH|STATUS|LOCATION"]... [--delay SECONDS]
                                [--path-answer "PATH|STATUS|MODE|REFERER"]...

Binds 127.0.0.1 on a free port and writes the port number to STATE_FOLDER/port. Every request's
head (request line and headers, exactly as received) is appended to STATE_FOLDER/requests.log
before the answer goes out. The answer's body is STATE_FOLDER/body (empty when missing).

Modes: complete sends the body with a Content-Length; chunked sends it in chunks; short promises
more bytes than it sends and closes; hang reads the request and never answers; trickle sends the
head and then one byte of the body a second; silent sends the head and then nothing; slow sends the
head and then the body one byte every half second, and ends; unaccepted gives the port of a
listening socket whose queue is full, so that a connection to it never completes.

A request for a PATH named by --redirect is answered with that STATUS ("302 Found") and a Location
header instead; "{base}" in LOCATION stands for the server's own "http://127.0.0.1:<port>". With
--delay every answer waits that long after the request has arrived.

A request for a PATH named by the n-th --path-answer (from 0) is answered with that STATUS and
MODE and the body STATE_FOLDER/path-<n>; with REFERER "required" the answer is "403 Forbidden"
unless the request has a Referer header, as the weather site's data host does. Any other REFERER
("any") takes any request.

With --tls the server speaks HTTPS with a certificate for 127.0.0.1 that it makes itself with
openssl and that no system trusts. Each TLS connection that brings no request is noted in
STATE_FOLDER/tls.log: a client that refuses the certificate either breaks off the handshake or
closes the connection after it.

The server ends when STATE_FOLDER/stop appears, or after two minutes in any case, and then
writes STATE_FOLDER/stopped.
STATE_FOLDER may be a Windows path (the tests of the Windows build run under Wine); it is then
found through the Wine prefix's drive links.
"""

import argparse
import os
import re
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

LIFETIME_SECONDS = 120


def unix_path(path):
    match = re.match(r"^([A-Za-z]):[\\/](.*)$", path)
    if not match:
        return path
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    drive = os.path.join(prefix, "dosdevices", match.group(1).lower() + ":")
    return os.path.join(drive, *re.split(r"[\\/]+", match.group(2)))


def make_certificate(state):
    """A self-signed certificate for 127.0.0.1, valid now, in STATE_FOLDER."""
    certificate = os.path.join(state, "certificate.pem")
    key = os.path.join(state, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        if self.server.tls is not None:
            try:
                self.request = self.server.tls.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError) as error:
                self.note_tls("handshake broken off: %s" % error)
                return
        try:
            head = self.read_head()
        except (ssl.SSLError, OSError) as error:
            head = None
        if head is None:
            if self.server.tls is not None:
                self.note_tls("handshake done, closed without a request")
            return
        with self.server.log_lock:
            with open(os.path.join(self.server.state, "requests.log"), "ab") as log:
                log.write(head)
        if self.server.options.delay > 0 and self.server.stopping.wait(self.server.options.delay):
            return
        path = head.split(b" ")[1].decode("latin-1") if head.count(b" ") >= 2 else ""
        for redirect in self.server.options.redirect:
            source, status, location = redirect.split("|", 2)
            if source == path:
                self.answer_redirect(status, location)
                return
        for index, answer in enumerate(self.server.options.path_answer):
            source, status, mode, referer = answer.split("|", 3)
            if source == path:
                has_referer = re.search(rb"\r\nReferer: *\S", head, re.IGNORECASE) is not None
                if referer == "required" and not has_referer:
                    status, mode = "403 Forbidden", "complete"
                self.answer_path(index, status, mode)
                return
        getattr(self, "answer_" + self.server.options.mode)()

    def answer_path(self, index, status, mode):
        """Answers with the path's own status, mode and body."""
        self.status = status
        self.body_file = "path-%d" % index
        getattr(self, "answer_" + mode)()

    def answer_redirect(self, status, location):
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        head = "HTTP/1.1 %s\r\nLocation: %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
        self.request.sendall((head % (status, location.replace("{base}", base))).encode("utf-8"))

    def note_tls(self, line):
        with self.server.log_lock:
            with open(os.path.join(self.server.state, "tls.log"), "a") as log:
                log.write(line + "\n")

    def read_head(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return None
            data += chunk
        return data[: data.index(b"\r\n\r\n") + 4]

    status = None
    body_file = "body"

    def head(self, extra):
        headers = self.server.options.header + extra
        lines = ["HTTP/1.1 " + (self.status or self.server.options.status)]
        # The usual type unless the test names one ("Content-Type:" alone: none at all).
        if not any(line.lower().startswith("content-type:") for line in headers):
            lines.append("Content-Type: text/html; charset=utf-8")
        lines += [line for line in headers if line.lower() != "content-type:"]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")

    def body(self):
        try:
            with open(os.path.join(self.server.state, self.body_file), "rb") as file:
                return file.read()
        except FileNotFoundError:
            return b""

    def answer_complete(self):
        body = self.body()
        self.request.sendall(self.head(["Content-Length: %d" % len(body), "Connection: close"]) + body)

    def answer_chunked(self):
        body = self.body()
        out = self.head(["Transfer-Encoding: chunked", "Connection: close"])
        for start in range(0, len(body), 1000):
            piece = body[start : start + 1000]
            out += b"%x\r\n" % len(piece) + piece + b"\r\n"
        self.request.sendall(out + b"0\r\n\r\n")

    def answer_short(self):
        body = self.body()
        self.request.sendall(self.head(["Content-Length: %d" % (len(body) + 100)]) + body)

    def answer_hang(self):
        self.wait_for_stop(None)

    def answer_trickle(self):
        self.request.sendall(self.head(["Content-Length: 1000000"]))
        self.wait_for_stop(lambda: self.request.sendall(b"a"))

    def answer_silent(self):
        self.request.sendall(self.head(["Content-Length: 1000"]))
        self.wait_for_stop(None)

    def answer_slow(self):
        body = self.body()
        self.request.sendall(self.head(["Content-Length: %d" % len(body), "Connection: close"]))
        for byte in body:
            if self.server.stopping.wait(0.5):
                return
            self.request.sendall(bytes([byte]))

    def wait_for_stop(self, each_second):
        while not self.server.stopping.wait(1.0):
            if each_second:
                try:
                    each_second()
                except OSError:
                    return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False


def queue_full_listener():
    """A socket that listens but never accepts, its queue filled by connections of our own: the
    kernel drops every further connection attempt, which then waits until the client gives up."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    queued = []
    for _ in range(8):
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        client.setblocking(False)
        client.connect_ex(listener.getsockname())
        queued.append(client)
    time.sleep(0.2)
    return listener, queued


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("state")
    parser.add_argument("--status", default="200 OK")
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--mode", default="complete",
                        choices=["complete", "chunked", "short", "hang", "trickle", "silent",
                                 "slow", "unaccepted"])
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--redirect", action="append", default=[])
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--path-answer", action="append", default=[])
    options = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    server.state = unix_path(options.state)
    server.tls = make_certificate(server.state) if options.tls else None
    server.log_lock = threading.Lock()
    server.stopping = threading.Event()
    open(os.path.join(server.state, "requests.log"), "wb").close()
    port = server.server_address[1]
    if options.mode == "unaccepted":
        full, queued = queue_full_listener()
        port = full.getsockname()[1]
    port_file = os.path.join(server.state, "port")
    with open(port_file + ".new", "w") as file:
        file.write("%d\n" % port)
    os.replace(port_file + ".new", port_file)

    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    deadline = time.monotonic() + LIFETIME_SECONDS
    stop_file = os.path.join(server.state, "stop")
    while not os.path.exists(stop_file) and time.monotonic() < deadline:
        time.sleep(0.05)
    server.stopping.set()
    server.shutdown()
    server.server_close()
    open(os.path.join(server.state, "stopped"), "w").close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
