#!/usr/bin/env python3
"""The update tests' HTTPS server on 127.0.0.1: serves ROOT with CERT and KEY and prints its
port on the first line of its output. Besides the files it answers a few paths that misbehave:
/stall (never answers), /huge (announces 2 GiB and sends zeros until the client leaves),
/endless (a chunked body of zeros without end) and /truncated/NAME (NAME's length announced,
half of it sent)."""

import http.server
import os
import ssl
import sys
import time

root, cert, key = sys.argv[1:4]
BLOCK = bytes(64 * 1024)
GONE = (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def send_until_gone(self, piece):
        try:
            while True:
                self.wfile.write(piece)
        except GONE:
            pass
        self.close_connection = True

    def do_GET(self):
        if self.path == "/stall":
            time.sleep(3600)
        elif self.path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(2 << 30))
            self.end_headers()
            self.send_until_gone(BLOCK)
        elif self.path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.send_until_gone(b"%x\r\n" % len(BLOCK) + BLOCK + b"\r\n")
        elif self.path.startswith("/truncated/"):
            with open(os.path.join(root, self.path[len("/truncated/"):]), "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        else:
            super().do_GET()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
