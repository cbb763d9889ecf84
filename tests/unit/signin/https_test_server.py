#!/usr/bin/env python3
"""HTTPS server for the sign-in tests.

Records every request (method, path, headers, body) as one JSON line in the
log file before answering it, and answers from a scripted table read anew at
each request: {"<path>": {"status": 200, "body": "...", "headers": {...},
"hang": seconds}}. Paths the table does not name get 404.
"""
import argparse
import json
import os
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")
        try:
            with open(self.server.script_path, encoding="utf-8") as script_file:
                script = json.load(script_file)
        except (OSError, ValueError):
            script = {}
        entry = script.get(self.path.split("?")[0], {"status": 404, "body": ""})
        if entry.get("hang"):
            time.sleep(float(entry["hang"]))
            self.close_connection = True
            return
        status = int(entry.get("status", 200))
        payload = entry.get("body", "").encode("utf-8")
        self.send_response(status)
        for name, value in entry.get("headers", {}).items():
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if status not in (204, 304):
            self.wfile.write(payload)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the request's own thread.
        try:
            tls = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            tls.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls_context.load_cert_chain(args.cert, args.key)
    server.log_path = args.log
    server.script_path = args.script
    server.log_lock = threading.Lock()

    partial = args.port_file + ".part"
    with open(partial, "w", encoding="utf-8") as port_file:
        port_file.write(str(server.server_address[1]))
    os.replace(partial, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
