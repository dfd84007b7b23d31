# SPDX-License-Identifier: MIT
"""What the kit's checks share: a fresh Wine prefix of their own (made with
tests/wine/fresh-prefix, stopped with tests/wine/stop-prefix on every exit),
kernel-mode services started by Wine's driver host, and the REG_BINARY values
a host driver records under its service key."""
import os
import shutil
import subprocess
import sys
import tempfile

WINE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine")
SERVICES = "HKLM\\System\\CurrentControlSet\\Services"
VENDOR_KEY = "HKLM\\Software\\Quillmere\\TR917"
SKIP = 77


class Failure(Exception):
    pass


def skip_without_wine(name):
    if not shutil.which("wine") or not shutil.which("wineboot"):
        print("%s: skipped, Wine is not installed (Debian packages wine, wine32:i386)" % name)
        sys.exit(SKIP)


def winpath(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def stop_prefix(path):
    """Stops the Wine server of the prefix at `path` and removes its folder
    in the temporary folder (tests/wine/stop-prefix)."""
    subprocess.run([os.path.join(WINE_DIR, "stop-prefix"), path], capture_output=True)


class Prefix:
    """A fresh prefix at `path`, for a `with` block; its server is stopped at
    the end, whatever happened."""

    def __init__(self, path):
        self.path = os.path.abspath(path)
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all", WINEARCH="win32",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.drivers = os.path.join(self.path, "drive_c", "windows", "system32", "drivers")

    def __enter__(self):
        done = subprocess.run([os.path.join(WINE_DIR, "fresh-prefix"), self.path],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure("no fresh Wine prefix: " + done.stdout + done.stderr)
        return self

    def __exit__(self, *exc):
        stop_prefix(self.path)
        return False

    def wine(self, *args, debug=None, check=True):
        env = self.env if debug is None else dict(self.env, WINEDEBUG=debug)
        # Into files, not pipes: the Wine server and the services it starts
        # (the driver host among them) keep the first command's output
        # streams, and die writing to a pipe that was closed.
        with tempfile.TemporaryFile(dir=self.path) as o, \
                tempfile.TemporaryFile(dir=self.path) as e:
            done = subprocess.run(["wine", *args], env=env, stdin=subprocess.DEVNULL,
                                  stdout=o, stderr=e)
            o.seek(0)
            e.seek(0)
            out = o.read().decode(errors="replace").replace("\r", "")
            err = e.read().decode(errors="replace").replace("\r", "")
        if check and done.returncode != 0:
            raise Failure("wine %s: exit %d: %s %s" % (" ".join(args), done.returncode, out, err))
        return done.returncode, out, err

    def state(self, service):
        _, out, _ = self.wine("sc", "query", service, check=False)
        for line in out.splitlines():
            words = line.split()
            if words[:1] == ["STATE"] and len(words) >= 4:
                return words[3]
        return None

    def install_driver(self, source, name):
        shutil.copyfile(source, os.path.join(self.drivers, name))

    def create_service(self, service, driver):
        self.wine("sc", "create", service, "type=", "kernel",
                  "binPath=", "C:\\windows\\system32\\drivers\\" + driver)

    def start_once(self, service):
        """Starts the service, returns the REG_BINARY values it recorded
        under its key ({name: HEX}), and stops it again."""
        for name in self.binary_values(service):
            self.wine("reg", "delete", "%s\\%s" % (SERVICES, service), "/v", name, "/f")
        code, out, err = self.wine("sc", "start", service, check=False)
        if code != 0 or self.state(service) != "RUNNING":
            raise Failure("sc start %s: exit %d, state %s: %s %s"
                          % (service, code, self.state(service), out.strip(), err.strip()))
        values = self.binary_values(service)
        self.wine("sc", "stop", service, check=False)
        if self.state(service) != "STOPPED":
            raise Failure("sc stop did not stop %s" % service)
        return values

    def binary_values(self, service):
        _, out, _ = self.wine("reg", "query", "%s\\%s" % (SERVICES, service))
        values = {}
        for line in out.splitlines():
            words = line.split()
            if len(words) == 3 and words[1] == "REG_BINARY":
                values[words[0]] = words[2]
        return values


def settings_words(block_hex):
    """The seven stored settings of an EncoderSettingBlock (tr917.h) given as
    hex: Color, Sharpness, ChromaFilter, LumaFilter, OutputFormat (bytes 24 to
    43), ScanSizeX, ScanSizeY (48, 52), as the module stores them."""
    data = bytes.fromhex(block_hex)
    if len(data) != 56:
        raise Failure("an encoder-setting block of %d bytes, not 56" % len(data))
    offsets = (24, 28, 32, 36, 40, 48, 52)
    return [int.from_bytes(data[o:o + 4], "little") for o in offsets]
