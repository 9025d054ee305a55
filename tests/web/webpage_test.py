#!/usr/bin/env python3
"""The browser version end to end: builds it (tools/webbuild.sh, cached in build-web), serves it
on 127.0.0.1, loads brelux.html in headless Chromium (DevTools protocol over
--remote-debugging-pipe), has it type key scripts and compares the canvas with the headless
backend's final PNG of the same script, pixel for pixel. Also: a bench written in the page
survives a reload, and an uploaded file shows in the file list (reached with real key events).
Exit 77 (skipped) only when Chromium cannot start here.

Usage: webpage_test.py --source DIR --brelux BINARY --work DIR [--measure-idle SECONDS]
"""
import argparse
import base64
import fcntl
import json
import os
import queue
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request
import zlib

SKIP = 77


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


# PNG files (8-bit RGB or RGBA, as libpng writes them) --------------------------------------

def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "only 8-bit RGB/RGBA pictures"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if filter_type == 1:
                line[i] = (line[i] + left) & 0xFF
            elif filter_type == 2:
                line[i] = (line[i] + up) & 0xFF
            elif filter_type == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif filter_type == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    rgb = b"".join(rows) if channels == 3 else b"".join(
        bytes(r[i] for i in range(len(r)) if i % 4 != 3) for r in rows)
    return width, height, rgb


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# Chromium through the DevTools protocol ----------------------------------------------------

class Browser:
    def __init__(self, profile):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if not chromium:
            print("SKIPPED: chromium is not installed (make deps installs it)")
            sys.exit(SKIP)
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def descriptors():
            # Chromium reads commands on 3 and answers on 4.
            a = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            b = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(a, 3)
            os.dup2(b, 4)
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.log = open(profile + ".log", "wb")
        self.process = subprocess.Popen([chromium] + flags + ["about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log, preexec_fn=descriptors,
                                        pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.messages = queue.Queue()
        self.events = []
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        while True:
            data = os.read(self.from_browser, 65536)
            if not data:
                self.messages.put(None)
                return
            buffer += data
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                self.messages.put(json.loads(message))

    def call(self, method, params=None, session=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        end = time.time() + timeout
        while True:
            try:
                answer = self.messages.get(timeout=max(0.1, end - time.time()))
            except queue.Empty:
                raise TimeoutError(method)
            if answer is None:
                raise ConnectionError("chromium ended")
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Page:
    def __init__(self, browser):
        self.browser = browser
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, params=None, timeout=60):
        return self.browser.call(method, params, self.session, timeout)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, what, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            if self.evaluate("(function(){try{return !!(" + expression + ");}catch(e){return false;}})()"):
                return
            time.sleep(0.1)
        fail("timed out waiting for " + what)

    def open(self, url):
        self.call("Page.navigate", {"url": url})
        if url == "about:blank":
            return
        self.wait_for("document.readyState === 'complete' && window.Module && Module.calledRun", "the page to start")

    def canvas(self):
        value = self.evaluate("""(function () {
            var c = Module.canvas, d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            var rgb = new Uint8Array(c.width * c.height * 3), s = '';
            for (var i = 0, j = 0; i < d.length; i += 4, j += 3) { rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2]; }
            for (var k = 0; k < rgb.length; k += 32768) s += String.fromCharCode.apply(null, rgb.subarray(k, k + 32768));
            return c.width + ' ' + c.height + ' ' + btoa(s);
        })()""")
        width, height, data = value.split(" ")
        return int(width), int(height), base64.b64decode(data)

    def key(self, key, code, key_code, text=None):
        params = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": key_code}
        if text:
            params["text"] = text
        self.call("Input.dispatchKeyEvent", params)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code, "windowsVirtualKeyCode": key_code})

    def click(self):
        """A left click in the middle of the canvas, press and release at once."""
        x, y = self.evaluate("(function () { var r = Module.canvas.getBoundingClientRect();"
                             " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})


# The test ----------------------------------------------------------------------------------

DOWN13 = "<Down>" * 13
LOAD_KEPLER = "<Enter>" + DOWN13 + "<Enter>KEPLER<Enter>"
# (name, script): the canvas after each script equals the headless backend's final picture.
PICTURES = [
    ("mainmenu", "<Enter>"),
    ("filedialog", "<Enter>" + DOWN13 + "<Enter>"),
    ("helppage", "<Enter><F1>"),  # the packaged help pages
    ("drawing", LOAD_KEPLER + "<Up>" * 8 + "<Enter>"),
    ("endvectors", LOAD_KEPLER + "<Up>" * 8 + "<Enter><Esc>"),
]
WRITE_BENCH = LOAD_KEPLER + "<Down><Enter>NEUBANK<Enter>"
FILE_LIST = "<Enter>" + DOWN13 + "<Enter>"


class Checker:
    def __init__(self, args, page, base_url):
        self.args, self.page, self.base_url = args, page, base_url
        self.files = os.path.join(args.work, "files")   # what the page's directory holds
        self.evidence = os.path.join(args.work, "evidence")
        self.failures = []
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(self.files)
        os.makedirs(self.evidence)
        for name in sorted(os.listdir(os.path.join(args.source, "examples"))):
            if name.upper().endswith(".ODT"):
                shutil.copy(os.path.join(args.source, "examples", name), self.files)

    def headless(self, name, script):
        """Runs the script headless in the mirror of the page's directory; its final picture."""
        screens = os.path.join(self.args.work, "screens-" + name)
        # A run that the script leaves waiting keeps a recovery copy: each run gets empty
        # configuration and state directories of its own, so that no copy left by another run
        # (or by the user's own sessions) asks its question here, and none is left in $HOME.
        home = os.path.join(self.args.work, "home-" + name)
        shutil.rmtree(home, ignore_errors=True)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_STATE_HOME=os.path.join(home, "state"))
        run = subprocess.run([self.args.brelux, "--headless", "--keys", script, "--screen-dir", screens],
                             cwd=self.files, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=120)
        if run.returncode != 3:  # 3: the script ran out while the program waited
            fail("headless run %s ended with %d: %s" % (name, run.returncode, run.stdout.decode()))
        return read_png(os.path.join(screens, "final.png"))

    def run_script(self, script):
        url = self.base_url + "?test-still&test-keys=" + urllib.parse.quote(script, safe="")
        self.page.open(url)
        self.page.wait_for("Module.scriptDone === true", "the key script to end")

    def compare(self, name, expected, actual):
        if expected == actual:
            return True
        write_png(os.path.join(self.evidence, name + "-ACTUAL.png"), *actual)
        write_png(os.path.join(self.evidence, name + "-EXPECTED.png"), *expected)
        (ew, eh, erg), (aw, ah, arg) = expected, actual
        detail = "size %dx%d, expected %dx%d" % (aw, ah, ew, eh)
        if (ew, eh) == (aw, ah):
            wrong = sum(1 for i in range(0, len(erg), 3) if erg[i:i + 3] != arg[i:i + 3])
            detail = "%d of %d pixels differ" % (wrong, ew * eh)
        self.failures.append("%s: %s (see %s)" % (name, detail, self.evidence))
        print("  %s differs: %s" % (name, detail))
        return False

    def pictures(self):
        for name, script in PICTURES:
            expected = self.headless(name, script)
            self.run_script(script)
            if self.compare(name, expected, self.page.canvas()):
                print("  %s: same picture" % name)

    def bench_survives_reload(self):
        self.run_script(WRITE_BENCH)
        self.page.wait_for("Module.filesSaved >= 1", "the written bench to be saved")
        self.headless("write", WRITE_BENCH)
        expected = self.headless("reloaded", FILE_LIST)
        self.run_script(FILE_LIST)  # a new page load: the files come back from the storage
        if self.compare("reloaded", expected, self.page.canvas()):
            print("  reloaded: NEUBANK.ODT is listed after the reload")

    def upload_is_listed(self):
        upload_dir = os.path.join(self.args.work, "upload")
        os.makedirs(upload_dir)
        path = os.path.join(upload_dir, "HOCHGELD.ODT")
        shutil.copy(os.path.join(self.args.source, "examples", "GALILEI.ODT"), path)
        self.run_script("<Enter>")
        node = self.page.call("Runtime.evaluate", {"expression": "document.getElementById('upload')"})
        self.page.call("DOM.enable")
        self.page.call("DOM.setFileInputFiles", {"files": [path], "objectId": node["result"]["objectId"]})
        self.page.wait_for("FS.analyzePath('/benches/HOCHGELD.ODT').exists && Module.filesSaved >= 1",
                           "the uploaded file")
        shutil.copy(path, self.files)
        expected = self.headless("uploaded", FILE_LIST + "Hö")
        # Typed as a user types, through the page's key events: the text comes from their key.
        for _ in range(13):
            self.page.key("ArrowDown", "ArrowDown", 40)
        self.page.key("Enter", "Enter", 13, "\r")
        self.page.key("H", "KeyH", 72, "H")
        self.page.key("ö", "Semicolon", 186, "ö")
        end = time.time() + 30
        while time.time() < end and self.page.canvas() != expected:
            time.sleep(0.2)
        if self.compare("uploaded", expected, self.page.canvas()):
            print("  uploaded: HOCHGELD.ODT is listed, reached and typed into with real keys")

    def idle_wakes_only_to_blink(self):
        """A waiting program gives the browser control until an event comes: on the graphics
        screen it never wakes, on a text screen only for the cursor's blink (267 ms). Also
        after a quick click into a number entry, which reads keys alone: the click's release
        stays unread, and a wait that returned for it at once would never give control back
        (no wake-ups counted, the page stops answering)."""
        blinks = 2000 // 267 + 2
        for name, script, most, least, clicked in [
                ("text screen", "<Enter>", blinks, 2, False),
                ("drawing screen", LOAD_KEPLER + "<Up>" * 8 + "<Enter>", 0, 0, False),
                ("number entry after a click", "<Enter><Esc>n" + "<Down>" * 9 + "<Enter>", blinks, 2, True)]:
            self.page.open(self.base_url + "?test-keys=" + urllib.parse.quote(script, safe=""))
            self.page.wait_for("Module.scriptDone === true", name)
            if clicked:
                self.page.click()  # the page's: it captures the pointer
                self.page.wait_for("document.pointerLockElement === Module.canvas", "the pointer lock")
                self.page.click()
            time.sleep(0.5)
            try:
                before = self.page.evaluate("Module.waits")
                time.sleep(2)
                waits = self.page.evaluate("Module.waits") - before
            except TimeoutError:
                self.failures.append("%s: the page no longer answers" % name)
                continue
            if not least <= waits <= most:
                self.failures.append("%s: %d wake-ups in 2 s of waiting, expected %d to %d" % (name, waits, least, most))
            print("  idle %s: %d wake-ups in 2 s" % (name, waits))

    def measure_idle(self, seconds):
        """Prints the main-thread work of the tab while the program waits (not a test)."""
        self.page.call("Performance.enable")

        def task_seconds():
            metrics = self.page.call("Performance.getMetrics")["metrics"]
            return {m["name"]: m["value"] for m in metrics}["TaskDuration"]
        for name, script in [("main menu (cursor blinks)", "<Enter>"),
                             ("drawing screen", LOAD_KEPLER + "<Up>" * 8 + "<Enter>")]:
            self.page.open(self.base_url + "?test-keys=" + urllib.parse.quote(script, safe=""))
            self.page.wait_for("Module.scriptDone === true", name)
            time.sleep(1)
            before, waits = task_seconds(), self.page.evaluate("Module.waits")
            time.sleep(seconds)
            busy = task_seconds() - before
            waits = self.page.evaluate("Module.waits") - waits
            print("idle %s: %.1f ms of main-thread work in %d s (%.3f %% of one core), %d wake-ups" %
                  (name, busy * 1000, seconds, busy * 100 / seconds, waits))
        self.page.open("about:blank")
        before = task_seconds()
        time.sleep(seconds)
        busy = task_seconds() - before
        print("baseline about:blank: %.1f ms in %d s" % (busy * 1000, seconds))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--brelux", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--build-web")
    parser.add_argument("--measure-idle", type=int, default=0)
    args = parser.parse_args()
    build_web = args.build_web or os.path.join(args.source, "build-web")

    build = subprocess.run([os.path.join(args.source, "tools", "webbuild.sh"), build_web],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if build.returncode != 0:
        fail("the web build failed:\n" + build.stdout.decode(errors="replace")[-4000:])

    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", build_web], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base_url = "http://127.0.0.1:%d/brelux.html" % port
    profile = os.path.join(os.path.abspath(args.work) + "-profile")
    shutil.rmtree(profile, ignore_errors=True)
    browser = None
    try:
        for _ in range(100):
            try:
                urllib.request.urlopen(base_url, timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        browser = Browser(profile)
        try:
            browser.call("Browser.getVersion", timeout=30)
        except (TimeoutError, ConnectionError) as why:
            print("SKIPPED: chromium does not start here (%s); its log: %s.log" % (why, profile))
            sys.exit(SKIP)
        checker = Checker(args, Page(browser), base_url)
        if args.measure_idle:
            checker.measure_idle(args.measure_idle)
            return
        checker.pictures()
        checker.bench_survives_reload()
        checker.upload_is_listed()
        checker.idle_wakes_only_to_blink()
        if checker.failures:
            fail("; ".join(checker.failures))
        print("passed")
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
