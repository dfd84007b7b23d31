"""Starts `tr917 tune` on a free loopback port and stops it again, also when
a test fails; plain HTTP helpers that send what a browser would."""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Tune:
    def __init__(self, tool, *args):
        self.tool = tool
        self.port = free_port()
        self.home = tempfile.TemporaryDirectory()
        env = dict(os.environ, HOME=self.home.name, XDG_STATE_HOME=self.home.name)
        env.pop("TR917_HIVE", None)
        self.proc = subprocess.Popen([tool, "tune", "--port", str(self.port), *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=env, start_new_session=True)
        line = self.proc.stdout.readline()
        address = self.proc.stdout.readline()
        match = re.search(r"open (http://\S+)", address)
        if not match:
            self.stop()
            raise AssertionError("tr917 tune printed no address: " + line + address +
                                 self.proc.stderr.read())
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

    def request(self, method, path, body=None, headers=None, cookie=True, origin=True):
        h = {"Host": "127.0.0.1:%d" % self.port}
        if cookie:
            h["Cookie"] = "tr917_token_%d=%s" % (self.port, self.token)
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

    def state(self):
        status, _, data = self.request("GET", "/api/state")
        assert status == 200, (status, data)
        return json.loads(data)

    def change(self, field, value, **kw):
        status, _, data = self.request("POST", "/api/change", {"field": field, "value": value}, **kw)
        return status, json.loads(data)
