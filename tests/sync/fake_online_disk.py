#!/usr/bin/env python3
"""A small WebDAV-like HTTPS server for the online-disk tests.

Serves GET and PUT under --root with Basic authentication of one account. Before each request it
takes the first step of <control>/script.json (a JSON list, rewritten without it) and misbehaves as
that step says; with no step left it behaves. A step with a "method" waits for a request of that
method; one with "kill" sends SIGKILL to that process id as soon as the request's headers are in. Every request is appended to <control>/requests.log
as one JSON line. The chosen port is written to <control>/port once it listens.
"""
import argparse
import base64
import json
import os
import signal
import socket
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

lock = threading.Lock()


def next_step(control, method):
    path = os.path.join(control, "script.json")
    with lock:
        try:
            with open(path) as f:
                steps = json.load(f)
        except (OSError, ValueError):
            return {}
        if not steps:
            return {}
        # A step naming a method waits for a request of that method.
        if steps[0].get("method", method) != method:
            return {}
        step = steps.pop(0)
        with open(path + ".tmp", "w") as f:
            json.dump(steps, f)
        os.replace(path + ".tmp", path)
        return step


def log(control, entry):
    with lock:
        with open(os.path.join(control, "requests.log"), "a") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def authorized(self):
        header = self.headers.get("Authorization", "")
        if not header.startswith("Basic "):
            return False
        try:
            user, _, password = base64.b64decode(header[6:]).decode("utf-8").partition(":")
        except ValueError:
            return False
        return user == self.server.user and password == self.server.password

    def reply(self, status, body=b"", headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def challenge(self):
        self.reply(401, b"unauthorized", {"WWW-Authenticate": 'Basic realm="disk"'})

    def file_path(self):
        relative = unquote(self.path.split("?", 1)[0]).lstrip("/")
        path = os.path.normpath(os.path.join(self.server.root, relative))
        if not path.startswith(self.server.root + os.sep):
            return None
        return path

    def handle_request(self):
        step = next_step(self.server.control, self.command)
        if "kill" in step:
            # The client is cut off the moment its request's headers are in, before its body is read.
            os.kill(int(step["kill"]), signal.SIGKILL)
            log(self.server.control, {"method": self.command, "path": self.path,
                                      "authorized": self.authorized(), "size": 0, "step": step})
            self.close_connection = True
            return
        body = b""
        length = int(self.headers.get("Content-Length", "0") or 0)
        if length:
            body = self.rfile.read(length)
        log(self.server.control, {"method": self.command, "path": self.path,
                                  "authorized": self.authorized(), "size": len(body),
                                  "step": step})
        if step.get("stall"):
            time.sleep(step.get("stall"))
            self.close_connection = True
            return
        if "status" in step:
            status = step["status"]
            if status == 401:
                self.challenge()
            else:
                headers = {"Content-Type": step.get("type", "text/plain")}
                if "location" in step:
                    headers["Location"] = step["location"]
                self.reply(status, step.get("body", "").encode("utf-8"), headers)
            return
        if not self.authorized():
            self.challenge()
            return
        path = self.file_path()
        if path is None:
            self.reply(403)
            return
        if self.command == "PUT":
            existed = os.path.exists(path)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path + ".part", "wb") as f:
                f.write(body)
            os.replace(path + ".part", path)
            self.reply(204 if existed else 201)
            return
        if not os.path.isfile(path):
            self.reply(404, b"not here")
            return
        with open(path, "rb") as f:
            data = f.read()
        if step.get("cut"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if step.get("chunked"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 1000):
                piece = data[i:i + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.reply(200, data, {"Content-Type": "application/octet-stream"})

    do_GET = handle_request
    do_PUT = handle_request


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = os.path.realpath(args.root)
    server.control = args.control
    server.user = args.user
    server.password = args.password
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    with open(os.path.join(args.control, "port.tmp"), "w") as f:
        f.write(str(port))
    os.replace(os.path.join(args.control, "port.tmp"), os.path.join(args.control, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
