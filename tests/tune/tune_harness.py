# SPDX-License-Identifier: MIT
"""Starts `tr917 tune` on a free loopback port and stops it again, also when
a test fails; plain HTTP helpers that send what the page sends, and a small
WebSocket client for the push channel."""
import base64
import http.client
import json
import os
import re
import resource
import signal
import socket
import struct
import subprocess
import tempfile


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Tune:
    def __init__(self, tool, *args, files=None, port=None):
        """`files`: the tool's limit of open descriptors; `port`: the port to
        listen on, such as that of a server stopped before (else a free
        one)."""
        self.tool = tool
        self.home = tempfile.TemporaryDirectory()
        env = dict(os.environ, HOME=self.home.name, XDG_STATE_HOME=self.home.name)
        env.pop("TR917_HIVE", None)

        def limit():
            if files is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE,
                                   (files, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
        # A port found free can be taken again, by another test's server or
        # by a connection the system gives it to, before the tool binds it:
        # then another is tried.
        for attempt in range(8):
            self.port = port or free_port()
            self.proc = subprocess.Popen([tool, "tune", "--port", str(self.port), *args],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         text=True, env=env, start_new_session=True,
                                         preexec_fn=limit)
            line = self.proc.stdout.readline()
            address = self.proc.stdout.readline()
            match = re.search(r"open (http://\S+)", address)
            if match:
                break
            if self.proc.poll() is None:  # printed something else and still runs
                os.killpg(self.proc.pid, signal.SIGKILL)
            errors = self.proc.stderr.read()
            self.proc.wait()
            for pipe in (self.proc.stdout, self.proc.stderr):
                pipe.close()
            if "%d cannot be bound" % self.port not in errors:
                self.home.cleanup()
                raise AssertionError("tr917 tune printed no address: " + line + address + errors)
        else:
            self.home.cleanup()
            raise AssertionError("tr917 tune found no port it could bind: " + errors)
        self.address = match.group(1)
        self.token = self.address.split("token=")[1]
        self.origin = "http://127.0.0.1:%d" % self.port

    def stop(self):
        """Ends the server as Ctrl-C would; its exit status and standard error."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        errors = "" if self.proc.stderr.closed else self.proc.stderr.read()
        for pipe in (self.proc.stdout, self.proc.stderr):
            pipe.close()
        self.home.cleanup()
        return self.proc.returncode, errors

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def request(self, method, path, body=None, headers=None, token=True, origin=True):
        h = {"Host": "127.0.0.1:%d" % self.port}
        if token:
            h["Authorization"] = "Bearer " + self.token
        if origin and method == "POST":
            h["Origin"] = self.origin
        if body is not None and not isinstance(body, (bytes, str)):
            body = json.dumps(body)
            h["Content-Type"] = "application/json"
        h.update(headers or {})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request(method, path, body=body, headers=h)
            response = conn.getresponse()
            data = response.read()
            return response.status, dict(response.getheaders()), data
        finally:
            conn.close()

    def raw(self, data):
        """Sends `data` as it is on a connection of its own; the answer's
        status and JSON body, and whether the server then closed the
        connection. (0, None, True) when it closed without an answer."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(data)
            response = http.client.HTTPResponse(s)
            try:
                response.begin()
            except http.client.RemoteDisconnected:
                return 0, None, True
            body = json.loads(response.read())
            s.settimeout(2)
            try:
                closed = s.recv(1) == b""
            except ConnectionResetError:
                closed = True
            except socket.timeout:
                closed = False
            return response.status, body, closed

    def state(self):
        status, _, data = self.request("GET", "/api/state")
        assert status == 200, (status, data)
        return json.loads(data)

    def commands(self, entry=None):
        """An entry's commands (none: the session's), as the server builds them."""
        status, _, data = self.request("GET", "/api/commands" +
                                       ("" if entry is None else "?entry=%s" % entry))
        return status, json.loads(data)

    def change(self, field, value, **kw):
        status, _, data = self.request("POST", "/api/change", {"field": field, "value": value}, **kw)
        return status, json.loads(data)

    def post(self, path, body):
        status, _, data = self.request("POST", path, body)
        return status, json.loads(data)

    def push(self, token_in="message", **kw):
        """A push channel as the page opens it: the token in its first
        message (or in its address, token_in="address"); its first message,
        the state, is read."""
        path = "/api/ws" + ("?token=" + self.token if token_in == "address" else "")
        ws = WebSocket(self.port, path, origin=self.origin, **kw)
        if ws.status != 101:
            ws.close()
            raise AssertionError("the push channel was refused: %d" % ws.status)
        if token_in == "message":
            ws.send(json.dumps({"token": self.token}))
        return ws


class WebSocket:
    """Just enough of a WebSocket client: the handshake, masked text frames
    out, text frames in (fragments joined, pings answered)."""

    def __init__(self, port, path, origin=None, host=None, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET %s HTTP/1.1" % path, "Host: %s" % (host if host is not None else "127.0.0.1:%d" % port),
                 "Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Key: " + key,
                 "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append("Origin: " + origin)
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                break
            head += chunk
        self.status = int(head.split(b" ", 2)[1]) if head else 0

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("the server closed the push channel")
            data += chunk
        return data

    def _frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        body = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + body)

    def send(self, text):
        self._frame(1, text.encode())

    def recv(self):
        """The next text message; None when the server closed the channel."""
        message = b""
        while True:
            first, second = self._exact(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(n)
            opcode = first & 0x0F
            if opcode == 8:
                return None
            if opcode == 9:
                self._frame(10, payload)
                continue
            if opcode in (0, 1):
                message += payload
                if first & 0x80:
                    return message.decode()

    def recv_json(self):
        text = self.recv()
        return None if text is None else json.loads(text)

    def close(self):
        self.sock.close()
