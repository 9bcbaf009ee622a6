"""The stage of a user journey: a virtual X display, the session's own
accessibility bus, an optional sound server, kivora-localnet and kivora
clients, each in a program folder of its own, and the means a person has to
use them: find a control by role and name, press it, type, read, look.

Nothing here reaches inside the client: controls are found on the
accessibility bus, keys and clicks go through the X server (xdotool), and
what the accessibility tree cannot show is read from pictures of the screen.
"""

import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from contextlib import contextmanager

import pyatspi  # Debian: python3-pyatspi

# How long a step waits for what a person would wait for (a window, a line,
# a member) before it is a failure.
DEFAULT_WAIT = 30.0

# The source tree (for the network's sample data).
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class JourneyFailure(Exception):
    pass


def _die_with_the_journey():
    """Run in each child before it starts: it is killed when the journey's
    process ends, however it ends (a time limit kills without a word)."""
    import ctypes
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _free_display_env(env):
    env = dict(env)
    for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR"):
        env.pop(key, None)
    return env


class Stage:
    """One journey's processes and pictures; ends them all on close."""

    def __init__(self, name, build, out, screen=(1280, 720), visible=False, scale=None,
                 palette=None):
        self.name = name
        self.build = os.path.abspath(build)
        self.folder = os.path.abspath(os.path.join(out, name))
        self.screen = screen
        self.visible = visible
        self.scale = scale
        self.palette = palette
        self.processes = []
        self.clients = []
        self.step_number = 0
        self.step_name = ""
        self.pictures = []
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.env = _free_display_env(os.environ)
        if not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
            raise JourneyFailure("no session bus: run the journey under dbus-run-session")
        if visible and os.environ.get("DISPLAY"):
            self.display = os.environ["DISPLAY"]
        else:
            self.display = self._start_xvfb()
        self.env["DISPLAY"] = self.display
        os.environ["DISPLAY"] = self.display
        if not visible:
            self._start_window_manager()
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env["NO_AT_BRIDGE"] = "0"
        self.env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self.env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu"
        self.env["HOME"] = os.path.join(self.folder, "home")
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "home/.config")
        self.env["XDG_DATA_HOME"] = os.path.join(self.folder, "home/.local/share")
        os.makedirs(os.path.join(self.folder, "home"), exist_ok=True)
        global SCALE
        SCALE = scale or 1
        if scale:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        self.localnet = None
        # The accessibility bus and its registry run before any client
        # starts, so that each client registers at its start (a client that
        # came up first could miss it on a busy machine).
        wait_until(lambda: pyatspi.Registry.getDesktop(0).childCount >= 0,
                   "the accessibility registry", 20)

    # Processes --------------------------------------------------------------

    def _spawn(self, args, log, env=None, **kw):
        logfile = open(os.path.join(self.folder, log), "wb")
        proc = subprocess.Popen(args, env=env or self.env, stdout=logfile,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True, preexec_fn=_die_with_the_journey, **kw)
        self.processes.append(proc)
        return proc

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        w, h = self.screen
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
             "-nolisten", "tcp", "-ac", "+extension", "RANDR"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_die_with_the_journey)
        os.close(write_fd)
        self.processes.append(proc)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise JourneyFailure("the virtual X server did not start")
                number += chunk
        return ":" + number.decode().strip()

    def _start_window_manager(self):
        """A small window manager, as every desktop has: it places, frames and
        activates windows."""
        wait_until(lambda: subprocess.run(["xdpyinfo"], env=self.env,
                                          capture_output=True).returncode == 0,
                   "the X server to take connections", 15)
        wm = {"proc": self._spawn(["openbox", "--sm-disable"], "openbox.log")}

        def running():
            if wm["proc"].poll() is not None:  # it lost a race with the display: again
                wm["proc"] = self._spawn(["openbox", "--sm-disable"], "openbox.log")
                return False
            return "window id" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                capture_output=True, text=True).stdout
        wait_until(running, "the window manager", 15)

    def start_sound(self, name, microphone):
        """A sound server of one person's machine: a null sink as speakers,
        whose monitor a journey records, and as microphone a 440 Hz sine
        ("tone") or silence. Returns its address."""
        runtime = os.path.join(self.folder, "pulse-" + name)
        os.makedirs(runtime, exist_ok=True)
        env = dict(self.env)
        env["XDG_RUNTIME_DIR"] = runtime
        env["PULSE_RUNTIME_PATH"] = runtime
        env["PULSE_STATE_PATH"] = runtime
        env["HOME"] = runtime
        # Each machine's sound server stays off the session bus, where only
        # one of them could take the server's name.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(runtime, "no-bus")
        socket = os.path.join(runtime, "native")
        mic = ("module-sine-source source_name=microphone frequency=440 rate=48000"
               if microphone == "tone" else "module-null-source source_name=microphone")
        self._spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--system=no", "--disable-shm=yes",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
             "--load=module-null-sink sink_name=speakers", f"--load={mic}"],
            f"pulseaudio-{name}.log", env=env)
        server = "unix:" + socket
        check = dict(self.env, PULSE_SERVER=server)
        wait_until(lambda: subprocess.run(["pactl", "info"], env=check,
                                          capture_output=True).returncode == 0,
                   f"{name}'s sound server", 15)
        subprocess.run(["pactl", "set-default-sink", "speakers"], env=check, check=False)
        subprocess.run(["pactl", "set-default-source", "microphone"], env=check, check=False)
        return server

    def record(self, server, seconds):
        """What a machine's speakers played for a few seconds: 16 kHz mono
        samples."""
        env = dict(self.env, PULSE_SERVER=server)
        proc = subprocess.Popen(["parec", "-d", "speakers.monitor", "--format=s16le",
                                 "--rate=16000", "--channels=1", "--raw"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        proc.terminate()
        data = proc.communicate()[0]
        import array
        samples = array.array("h")
        samples.frombytes(data[: len(data) // 2 * 2])
        return samples

    def start_localnet(self, contacts=None, extra_args=(), admins=()):
        """kivora-localnet with every port chosen by the system. contacts maps
        a user to the list of confirmed contacts it starts with; admins are
        the accounts that may kick and ban people off the network."""
        data = os.path.join(self.folder, "localnet")
        os.makedirs(data, exist_ok=True)
        if admins:
            # The network's own accounts, with the administrators marked.
            with open(os.path.join(SOURCE, "data", "localnet", "accounts.ini")) as f:
                accounts = f.read()
            for name in admins:
                accounts = accounts.replace(f"[{name}]\n", f"[{name}]\nAdmin=1\n")
            with open(os.path.join(data, "accounts.ini"), "w") as f:
                f.write(accounts)
        if contacts is None:
            contacts = {"alice": ["bob", "Kivi"], "bob": ["alice", "Kivi"],
                        "Kivi": ["alice", "bob"]}
        import json
        state = {"contacts": {user: [{"name": n, "confirmed": True} for n in names]
                              for user, names in contacts.items()}}
        with open(os.path.join(data, "state.json"), "w") as f:
            json.dump(state, f)
        args = [os.path.join(self.build, "localnet/kivora-localnet"), "--data-dir", data,
                "--demo-interval", "0"]
        for option in ("web", "chat", "contact", "file", "voice", "main-voice", "video"):
            args += [f"--{option}-port", "0"]
        args += list(extra_args)
        proc = self._spawn(args, "localnet.log")
        ports = {}

        def started():
            if proc.poll() is not None:
                raise JourneyFailure("kivora-localnet ended at start: see "
                                     + os.path.join(self.folder, "localnet.log"))
            with open(os.path.join(self.folder, "localnet.log"), errors="replace") as f:
                for line in f:
                    m = re.match(r"^([\w-]+) (\S+):(\d+)$", line.strip())
                    if m:
                        ports[m.group(1)] = int(m.group(3))
            return "video" in ports

        wait_until(started, "kivora-localnet's ports", 20)
        self.localnet = proc
        self.ports = ports
        return ports

    def client(self, user, microphone=None):
        """A person's client; with microphone ("tone" or "silence") it gets a
        sound server of its own."""
        c = Client(self, user)
        if microphone:
            c.sound = self.start_sound(user, microphone)
        self.clients.append(c)
        return c

    def close(self):
        for c in self.clients:
            c.kill()
        for proc in reversed(self.processes):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for proc in self.processes:
            try:
                proc.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    # Steps and pictures -----------------------------------------------------

    @contextmanager
    def step(self, text):
        self.step_number += 1
        self.step_name = text
        started = time.monotonic()
        print(f"[{self.name}] step {self.step_number}: {text}", flush=True)
        try:
            yield
        except Exception as e:  # every failure names the journey, the step and a picture
            picture = self.picture(f"failed-step-{self.step_number}")
            message = (f"journey '{self.name}', step {self.step_number} '{text}' failed: "
                       f"{e}\n  picture: {picture}\n  logs: {self.folder}")
            raise JourneyFailure(message) from e
        print(f"[{self.name}]   done in {time.monotonic() - started:.1f} s", flush=True)

    def press(self, acc):
        """Presses a shown button as a person does: its window brought to the
        front, a click in its middle. (A button may open a dialog that waits
        for an answer, which a press through the bus would wait for too.)"""
        window = acc
        while window.parent is not None and role_of(window.parent) != "application":
            window = window.parent
        owner = next((c for c in self.clients if c.owns(acc)), None)
        if owner is not None and role_of(window) not in ("popup menu", "menu", "window"):
            owner.focus_window(window)
        x, y, w, h = extents(acc)
        self.click(x + w // 2, y + h // 2)

    def picture(self, label):
        path = os.path.join(self.folder, f"{len(self.pictures) + 1:02d}-{label}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       env=self.env, capture_output=True, timeout=30)
        self.pictures.append(path)
        return path

    def crop(self, extents, label):
        """A picture of one region of the screen (x, y, w, h)."""
        x, y, w, h = extents
        full = self.picture(label + "-screen")
        path = os.path.join(self.folder, f"{len(self.pictures) + 1:02d}-{label}.png")
        subprocess.run(["convert", full, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                       check=True, timeout=30)
        os.unlink(full)
        self.pictures.pop()
        self.pictures.append(path)
        return path

    def read_region(self, extents, label, line=False):
        """The text a person reads in a region of the screen (OCR); line says
        the region holds a single line of text."""
        path = self.crop(extents, label)
        big = path[:-4] + "-x3.png"
        # Enlarged and without colour, small chat text reads reliably.
        subprocess.run(["convert", path, "-colorspace", "Gray", "-resize", "300%", big],
                       check=True, timeout=30)
        result = subprocess.run(["tesseract", big, "-", "--psm", "7" if line else "6"], capture_output=True,
                                text=True, timeout=60)
        os.unlink(big)
        return result.stdout

    def read_number(self, extents, label):
        """A short number a person reads in a small box: the box's picture
        enlarged, in black and white, read as one line of digits."""
        path = self.crop(extents, label)
        big = path[:-4] + "-x6.png"
        subprocess.run(["convert", path, "-colorspace", "Gray", "-resize", "600%",
                        "-threshold", "60%", "-bordercolor", "white", "-border", "30", big],
                       check=True, timeout=30)
        result = subprocess.run(["tesseract", big, "-", "--psm", "7", "-c",
                                 "tessedit_char_whitelist=0123456789"],
                                capture_output=True, text=True, timeout=60)
        os.unlink(big)
        return result.stdout.strip()

    def find_words(self, words, region=None):
        """Where a phrase stands on the screen, as a person finds a caption in
        a menu that the accessibility tree does not list (Qt leaves context
        menus out of it): the middle of its words, or None."""
        box = self.words_box(words, region)
        if box is None:
            return None
        left, top, right, bottom = box
        return ((left + right) // 2, (top + bottom) // 2)

    def words_box(self, words, region=None):
        """The box (left, top, right, bottom) a phrase covers on the screen,
        read as a person reads it, or None."""
        sw, sh = self.screen
        region = region or (0, 0, sw, sh)
        path = self.crop(region, "find-" + "-".join(words).lower())
        big = path[:-4] + "-x2.png"
        subprocess.run(["convert", path, "-colorspace", "Gray", "-resize", "200%", big],
                       check=True, timeout=30)
        tsv = subprocess.run(["tesseract", big, "-", "--psm", "11", "tsv"],
                             capture_output=True, text=True, timeout=60).stdout
        os.unlink(big)
        found = []
        for line in tsv.splitlines()[1:]:
            cols = line.split("\t")
            if len(cols) == 12 and cols[11].strip():
                found.append((cols[11].strip(), int(cols[6]), int(cols[7]), int(cols[8]),
                              int(cols[9])))
        wanted = [w.lower() for w in words]
        for i in range(len(found) - len(wanted) + 1):
            run = found[i:i + len(wanted)]
            if [w[0].lower().strip(".,:") for w in run] == wanted:
                # The picture was read at twice its size.
                return (region[0] + min(w[1] for w in run) // 2,
                        region[1] + min(w[2] for w in run) // 2,
                        region[0] + max(w[1] + w[3] for w in run) // 2,
                        region[1] + max(w[2] + w[4] for w in run) // 2)
        return None

    def pixels(self, extents):
        """The colours of a region as a list of (r, g, b)."""
        x, y, w, h = extents
        result = subprocess.run(
            ["import", "-display", self.display, "-window", "root", "-crop",
             f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
            env=self.env, capture_output=True, timeout=30, check=True)
        data = result.stdout
        return [tuple(data[i:i + 3]) for i in range(0, len(data) - 2, 3)]

    # Keyboard and pointer ---------------------------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True, timeout=30)

    def type_text(self, text):
        self.xdotool("type", "--delay", "8", "--", text)

    def key(self, *keys):
        self.xdotool("key", "--delay", "30", *keys)

    def click(self, x, y, button=1):
        # (No --sync: it waits for a move that never comes when the pointer
        # is already there.)
        self.xdotool("mousemove", str(x), str(y), "sleep", "0.05", "click", str(button))

    def drag(self, start, end):
        """Drags with the left button from one point to another in small
        steps, as a hand does."""
        (x0, y0), (x1, y1) = start, end
        self.xdotool("mousemove", str(x0), str(y0), "sleep", "0.1", "mousedown", "1")
        for i in range(1, 13):
            self.xdotool("mousemove", str(x0 + (x1 - x0) * i // 12),
                         str(y0 + (y1 - y0) * i // 12), "sleep", "0.05")
        time.sleep(0.4)
        self.xdotool("mouseup", "1")

    def file_to_drag(self, path):
        """A window showing one file to drag, as a file manager's does; the
        middle of the file's name on the screen."""
        self._spawn([os.path.join(self.build, "tests/journeys/journey-drag-source"), path],
                    "drag-source.log")

        def shown():
            ids = self.xdotool("search", "--onlyvisible", "--name", "^Files to drag$").stdout.split()
            if not ids:
                return None
            self.xdotool("windowmove", "--sync", ids[0], "0", str(self.screen[1] - 120))
            geo = dict(line.split("=", 1) for line in
                       self.xdotool("getwindowgeometry", "--shell", ids[0]).stdout.split()
                       if "=" in line)
            return int(geo["X"]) + int(geo["WIDTH"]) // 2, int(geo["Y"]) + int(geo["HEIGHT"]) // 2
        return wait_until(shown, "the window with the file to drag")

    def sha256(self, path):
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()


def tone_share(samples, frequency, rate=16000):
    """How much of a recording is the tone: the best share, over 100 ms
    blocks that are not silent, of a block's energy within 40 Hz of the
    frequency (Goertzel at 10 Hz steps). A clear tone gives well over 0.5,
    speech, noise or silence well under it."""
    import math
    n = rate // 10
    best = 0.0
    for start in range(0, len(samples) - n + 1, n):
        block = samples[start:start + n]
        energy = sum(x * x for x in block)
        if energy <= n * 10000:  # quieter than a whisper
            continue
        band = 0.0
        for f in range(frequency - 40, frequency + 41, 10):
            coeff = 2 * math.cos(2 * math.pi * f / rate)
            s1 = s2 = 0.0
            for x in block:
                s0 = x + coeff * s1 - s2
                s2, s1 = s1, s0
            band += s1 * s1 + s2 * s2 - coeff * s1 * s2
        best = max(best, 2 * band / (n * energy))
    return best


def wait_until(check, what, timeout=DEFAULT_WAIT, interval=0.2):
    """Waits for check() to give something true and returns it; fails with
    'what' after the time limit."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = check()
            if value:
                return value
        except JourneyFailure:
            raise
        except Exception as e:  # the tree changes under us; try again
            last_error = e
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            raise JourneyFailure(f"waited {timeout:.0f} s for {what}{extra}")
        time.sleep(interval)


# The accessibility tree ------------------------------------------------------

def role_of(acc):
    return acc.getRoleName()


def name_of(acc):
    return acc.name or ""


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def is_showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def matches(acc, role, name):
    if role is not None and role_of(acc) != role:
        return False
    if name is None:
        return True
    n = name_of(acc)
    if isinstance(name, re.Pattern):
        return bool(name.search(n))
    return n == name


def find_all(root, role=None, name=None, showing=True, limit=None, depth=40):
    found = []
    queue = [(root, 0)]
    while queue:
        acc, d = queue.pop(0)
        if acc is None:
            continue
        if acc is not root and matches(acc, role, name) and (not showing or is_showing(acc)):
            found.append(acc)
            if limit and len(found) >= limit:
                break
        if d < depth:
            queue.extend((c, d + 1) for c in children(acc))
    return found


def find(root, role=None, name=None, showing=True):
    found = find_all(root, role, name, showing, limit=1)
    return found[0] if found else None


# The scale factor of the clients of the running journey: the bus gives
# places in points, the screen counts pixels.
SCALE = 1


def extents(acc):
    """Screen rectangle of a control in pixels: (x, y, w, h)."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return tuple(round(v * SCALE) for v in (e.x, e.y, e.width, e.height))


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return name_of(acc)


def press(acc):
    """Presses a button or menu item as a screen reader does: its first action."""
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click", "toggle", "Toggle"):
            action.doAction(i)
            return
    action.doAction(0)


class Client:
    """One kivora process with a program folder of its own."""

    def __init__(self, stage, user):
        self.stage = stage
        self.user = user
        self.folder = os.path.join(stage.folder, "client-" + user)
        self.proc = None
        os.makedirs(self.folder, exist_ok=True)
        self.sound = None

    def point_at_localnet(self):
        """What a person does to use another network: the addresses in
        Settings.ini's [Network] section, written before the first start."""
        p = self.stage.ports
        web = f"127.0.0.1:{p['web']}"
        path = os.path.join(self.folder, "Settings.ini")
        lines = []
        if os.path.exists(path):
            with open(path, encoding="cp1252") as f:
                lines = [l for l in f.read().splitlines()]
        # Drops an earlier [Network] section and writes the one of this run.
        kept, skipping = [], False
        for line in lines:
            if line.strip().startswith("["):
                skipping = line.strip().lower() == "[network]"
            if not skipping:
                kept.append(line)
        kept += ["[Network]"] + [f"{k}={web}" for k in
                                 ("LocatorPrimary", "LocatorAlternate", "GatekeeperPrimary",
                                  "GatekeeperAlternate", "WebServer", "FeedServer",
                                  "UpdateHost")]
        kept.append(f"FallbackChatServer=127.0.0.1:{p['chat']}")
        if "main-voice" in p:
            kept.append(f"MainRoomVoicePort={p['main-voice']}")
        with open(path, "w", encoding="cp1252") as f:
            f.write("\n".join(kept) + "\n")

    def start(self):
        self.point_at_localnet()
        env = dict(self.stage.env)
        env["HOME"] = os.path.join(self.folder, "home")
        # A new user's home: no Desktop folder unless a journey makes one.
        os.makedirs(env["HOME"], exist_ok=True)
        if self.sound:
            env["PULSE_SERVER"] = self.sound
        self.proc = self.stage._spawn(
            [os.path.join(self.stage.build, "src/app/kivora"), "--data-dir", self.folder],
            f"kivora-{self.user}.log", env=env)
        self._app = None
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        if self.running():
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def app(self):
        """This client's application on the accessibility bus."""
        def lookup():
            if not self.running():
                raise JourneyFailure(f"{self.user}'s client ended (exit code "
                                     f"{self.proc.returncode}); log: {self.proc.args}")
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == self.proc.pid:
                        return a
                except Exception:
                    continue
            return None
        if self._app is None:
            self._app = wait_until(lookup, f"{self.user}'s client on the accessibility bus")
        return self._app

    def owns(self, acc):
        try:
            return acc.get_process_id() == self.proc.pid
        except Exception:
            return False

    def windows(self):
        """The top-level windows a person sees."""
        return [w for w in children(self.app()) if is_showing(w)]

    def window(self, title, timeout=DEFAULT_WAIT):
        """Waits for a shown top-level window whose name is the title (a string
        or a pattern)."""
        def look():
            for w in self.windows():
                if matches(w, None, title):
                    return w
            return None
        return wait_until(look, f"{self.user}'s window {title!r}", timeout)

    def window_titles(self):
        return [name_of(w) for w in self.windows()]

    def x_window(self, acc):
        """The X window of a top-level window, found by its place on the screen."""
        x, y, w, h = extents(acc)
        result = self.stage.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                                    "--name", ".")
        best = None
        for wid in result.stdout.split():  # noqa: the client's own windows
            geo = self.stage.xdotool("getwindowgeometry", "--shell", wid).stdout
            vals = dict(line.split("=", 1) for line in geo.split() if "=" in line)
            try:
                gx, gy = int(vals["X"]), int(vals["Y"])
                gw, gh = int(vals["WIDTH"]), int(vals["HEIGHT"])
            except (KeyError, ValueError):
                continue
            if abs(gx - x) <= 2 and abs(gy - y) <= 2 and abs(gw - w) <= 2 and abs(gh - h) <= 2:
                return wid
            if best is None and gw == w and gh == h:
                best = wid
        return best

    def focus_window(self, acc):
        """Brings a window to the front and the keyboard, as a click on its
        title would. Asked again while another window that just opened takes
        the focus from it."""
        def active():
            if acc.getState().contains(pyatspi.STATE_ACTIVE):
                return True
            wid = self.x_window(acc)
            if wid:
                self.stage.xdotool("windowactivate", "--sync", wid)
                self.stage.xdotool("windowraise", wid)
            time.sleep(0.3)
            return acc.getState().contains(pyatspi.STATE_ACTIVE)
        try:
            wait_until(active, f"window {name_of(acc)!r} to be active", 15)
        except JourneyFailure as e:
            # Most often a message box holds the window: say what it says.
            boxes = []
            for w in self.windows():
                if role_of(w) in ("dialog", "alert") or w.getState().contains(
                        pyatspi.STATE_MODAL):
                    texts = [name_of(l) for l in find_all(w, "label", None)]
                    boxes.append(f"{name_of(w)!r}: {' '.join(t for t in texts if t)!r}")
            if boxes:
                raise JourneyFailure(f"{e}; open dialogs: {'; '.join(boxes)}") from None
            raise

    def focus(self, window, control):
        """Puts the keyboard in a control, as a click into it would."""
        self.focus_window(window)
        x, y, w, h = extents(control)
        self.stage.click(x + min(w // 2, 40), y + h // 2)
        wait_until(lambda: control.getState().contains(pyatspi.STATE_FOCUSED),
                   f"{name_of(control) or role_of(control)} to take the keyboard", 10)

    def type_into(self, window, control, text, enter=False, replace=True):
        """Types into a control as a person does: clicks into it, selects what
        is there (so the typing replaces it), types, and maybe presses Return."""
        self.focus(window, control)
        if replace:
            self.stage.key("ctrl+a")
        self.stage.type_text(text)
        if enter:
            self.stage.key("Return")

    def maximize(self, window):
        """Makes a window as large as the screen, as a person does to see all
        of a busy window."""
        wid = self.x_window(window)
        if wid:
            w, h = self.stage.screen
            self.stage.xdotool("windowmove", "--sync", wid, "0", "0")
            self.stage.xdotool("windowsize", "--sync", wid, str(w), str(h - 30))

    def move(self, window, x, y):
        """Drags a window elsewhere, as a person does to see two side by side."""
        wid = self.x_window(window)
        if wid:
            self.stage.xdotool("windowmove", "--sync", wid, str(x), str(y))

    def sign_in(self, password=None):
        """Signs in through the main window as a person does on first start.
        A second or third client's main window is first moved aside, so the
        clients stand side by side rather than on top of each other."""
        main = self.window(re.compile(r"^Kivora Messenger"))
        place = self.stage.clients.index(self) if self in self.stage.clients else 0
        if place:
            self.move(main, 10 + (place - 1) * 420, 30)
        user_box = wait_until(lambda: find(main, None, "Username"), "the Username box")
        edit = find(user_box, "text") or user_box
        self.type_into(main, edit, self.user)
        pw = wait_until(lambda: find(main, "password text", "Password")
                        or find(main, "text", "Password"), "the Password box")
        self.type_into(main, pw, password or self.user, enter=True)
        self.main = self.window(f"Kivora Messenger - {self.user}", 30)
        return self.main

    def menu(self, window, *path):
        """Opens a menu of the window's menu bar and clicks an item, as a
        person does. (An item may open a dialog that waits for an answer, so
        items are clicked rather than pressed through the bus, whose call
        would wait with it.)"""
        self.focus_window(window)
        bar = wait_until(lambda: find(window, "menu bar"), "the menu bar")
        top = wait_until(lambda: find(bar, None, path[0], showing=False), f"menu {path[0]!r}")
        x, y, w, h = extents(top)
        self.stage.click(x + w // 2, y + h // 2)
        current = top
        for name in path[1:]:
            item = wait_until(lambda: find(current, "menu item", name, showing=True),
                              f"menu item {name!r} shown")
            if not item.getState().contains(pyatspi.STATE_ENABLED):
                raise JourneyFailure(f"menu item {name!r} is disabled")
            x, y, w, h = extents(item)
            self.stage.click(x + w // 2, y + h // 2)
            current = item
        return current


class BusService:
    """A service of the desktop on the journey's session bus, answered from a
    thread of the journey: a name, an object and its methods."""

    def __init__(self, name, path, xml, answer):
        import threading
        from gi.repository import GLib
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._owned = threading.Event()
        threading.Thread(target=self._run, args=(name, path, xml, answer),
                         daemon=True).start()
        if not self._owned.wait(10):
            raise JourneyFailure(f"the service {name} did not start")

    def _run(self, name, path, xml, answer):
        from gi.repository import Gio
        self._context.push_thread_default()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

        def call(connection, sender, path, interface, method, params, invocation):
            invocation.return_value(answer(method, params.unpack()))
        bus.register_object(path, info, call, None, None)
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: self._owned.set(), None)
        self._loop.run()


class NotificationService:
    """A desktop notification service (org.freedesktop.Notifications),
    keeping every notice it is sent."""

    XML = """<node><interface name="org.freedesktop.Notifications">
      <method name="Notify">
        <arg type="s" direction="in"/><arg type="u" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
        <arg type="u" direction="out"/></method>
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      <method name="GetServerInformation">
        <arg type="s" direction="out"/><arg type="s" direction="out"/>
        <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
      <method name="CloseNotification"><arg type="u" direction="in"/></method>
    </interface></node>"""

    def __init__(self):
        from gi.repository import GLib
        self.notices = []

        def answer(method, args):
            if method == "Notify":
                self.notices.append(args)
                return GLib.Variant("(u)", (len(self.notices),))
            if method == "GetCapabilities":
                return GLib.Variant("(as)", (["body"],))
            if method == "GetServerInformation":
                return GLib.Variant("(ssss)", ("journey", "kivora", "1", "1.2"))
            return None
        self._service = BusService("org.freedesktop.Notifications",
                                   "/org/freedesktop/Notifications", self.XML, answer)

    def bodies(self):
        return [n[4] for n in self.notices]


class AppearancePortal:
    """The desktop portal's settings, saying the desktop prefers dark colours
    (org.freedesktop.appearance color-scheme 1)."""

    XML = """<node><interface name="org.freedesktop.portal.Settings">
      <method name="Read">
        <arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="v" direction="out"/></method>
    </interface></node>"""

    def __init__(self, scheme=1):
        from gi.repository import GLib

        def answer(method, args):
            if tuple(args) == ("org.freedesktop.appearance", "color-scheme"):
                return GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", scheme)),))
            return GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("s", "")),))
        self._service = BusService("org.freedesktop.portal.Desktop",
                                   "/org/freedesktop/portal/desktop", self.XML, answer)
