#!/usr/bin/env python3
"""The maker's server as the screenshots need it, on 127.0.0.1: any log-in
succeeds as the demo reader, the remote configuration offers nothing, other
requests answer an empty success. Prints its port, then serves until killed.

    python3 tools/shots_maker_server.py
"""
import json
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SESSION = {
    "objectId": "shots-session",
    "userid": "shots-user",
    "appid": "1023",
    "email": "lin.reader@example.com",
    "nickname": "林间读者",
    "token": "shots-token",
    "deviceId": "shots-device",
    "state": 1,
    "encryptionSalt": "shots-salt",
    "createdAt": 1735689600000,
    "updatedAt": 1741300000000,
}


class Handler(BaseHTTPRequestHandler):
    def _answer(self, data):
        body = json.dumps({"code": 600, "msg": "ok", "data": data}, ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self._answer(None)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        if self.path.endswith("/account/login"):
            self._answer(SESSION)
        elif self.path.endswith("/app/config"):
            self._answer({"version": None, "activities": []})
        else:
            self._answer(None)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
