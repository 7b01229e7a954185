#!/usr/bin/env python3
"""Streaming benchmark: from a hash request to the player's first status line.

On one local swarm (a tracker and a seeder made by tests/e2e/swarm_helper,
inside a network namespace of this run's own), in one run:
  ours        vidmora-server already running; the clock starts at the hash
              request on the server link and stops at MPlayer's first status
              line on the media address the answer redirects to
  webtorrent  webtorrent-cli from the npm registry started on the magnet of
              the same torrent, playing it with the same MPlayer; the clock
              starts at its start
The server it starts and vidmora-cli find the user's link secret in the
same place ($XDG_CONFIG_HOME/vidmora/link-secret), so the hash request passes
the link's opening like the client's. Each run gets a fresh swarm and an empty
cache. Also measured: the bytes our server had fetched at the first status
line, where our time went (the moments the server logged and the player
printed, from the hash request on), and the time to the first byte of a Range
request into a region not yet fetched (a slow seeder of a larger file).

Every process a run starts leads a process group of its own and the run ends
that group (a player's forked stream cache, webtorrent's player go with
their leader). At its end the script looks for processes of its own still
running, as the tests do, and fails when it finds any.

    bench/server/stream_bench.py [--build build] [--runs 7]

webtorrent-cli is installed by this script into BUILD/bench/server/webtorrent
(npm install --ignore-scripts; a dependency's install script demands another
package manager), before the script enters its namespace, which has no
network. Its optional WebRTC module needs a native part that cannot be
fetched here and that a tracker-and-TCP swarm never uses: its loader is
replaced by a stub that throws when used.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

STATUS = re.compile(rb"(?:^|[\r\n])(?:A|V):\s*-?\d")
STUB = """// The WebRTC module's native part cannot be built here, and a swarm of
// trackers and TCP never uses it: every use throws.
const fail = () => { throw new Error('node-datachannel is not available in this benchmark'); };
const unavailable = new Proxy(function () {}, {
  get(target, name) { if (name === 'then' || typeof name === 'symbol') return undefined; return unavailable; },
  apply: fail,
  construct: fail,
});
export { unavailable as default };
"""


# Set in this script's environment once it runs in its namespace: every
# process it starts inherits it, so the check for leftovers finds its own
# processes and never another run's on the same machine.
MARK = "VIDMORA_STREAM_BENCH_RUN"


def in_own_namespace():
    """Re-runs this script inside a network namespace with loopback up."""
    if os.environ.get("VIDMORA_BENCH_NS") == "1":
        return
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]
    env = dict(os.environ, VIDMORA_BENCH_NS="1")
    command = " ".join(["ip link set lo up &&", "exec", sys.executable] + [f"'{a}'" for a in sys.argv])
    sys.exit(subprocess.call(unshare + ["sh", "-c", command], env=env))


def install_webtorrent(folder):
    """Installs webtorrent-cli once (it needs the network: before the namespace)."""
    cli = os.path.join(folder, "node_modules", ".bin", "webtorrent")
    if not os.path.exists(cli):
        if os.environ.get("VIDMORA_BENCH_NS") == "1":
            sys.exit(f"stream_bench: {cli} is missing, and the namespace has no network to install it")
        os.makedirs(folder, exist_ok=True)
        subprocess.check_call(["npm", "install", "--prefix", folder, "--ignore-scripts", "--no-audit", "--no-fund",
                               "webtorrent-cli"], stdout=subprocess.DEVNULL)
    loader = os.path.join(folder, "node_modules", "node-datachannel", "dist", "esm", "lib", "node-datachannel.mjs")
    if os.path.exists(loader):
        with open(loader, "w") as f:
            f.write(STUB)
    return cli


def spawn(args, **kwargs):
    """Starts a process that leads a process group of its own."""
    return subprocess.Popen(args, start_new_session=True, **kwargs)


def end(process, first_signal=signal.SIGTERM, grace_s=5.0):
    """Ends the process and whatever it left in its group.

    The leader is waited for without being reaped, so its group id cannot
    pass to another process before the rest of the group is killed."""
    if process.returncode is None:
        try:
            os.killpg(process.pid, first_signal)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + grace_s
        while os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
            if time.monotonic() > deadline:
                break
            time.sleep(0.01)
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def leftovers():
    """This run's processes still running, found the way the tests look."""
    mark = f"{MARK}={os.environ[MARK]}".encode()
    found = {}
    for pattern in (["--", "-slave"], ["vidmora"], ["webtorrent"], ["mplayer"], ["swarm_helper"]):
        listing = subprocess.run(["pgrep", "-af"] + pattern, capture_output=True, text=True).stdout
        for line in listing.splitlines():
            pid = int(line.split()[0])
            if pid == os.getpid():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found[pid] = line
            except OSError:
                pass  # gone meanwhile, or not ours
    return sorted(found.values())


class Swarm:
    def __init__(self, helper, work, files, rate_kb=0):
        args = [helper] + (["--rate", str(rate_kb)] if rate_kb else []) + [work] + files
        self.out = open(os.path.join(work + ".txt"), "w+")
        self.process = spawn(args, stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        text = ""
        while "ready" not in text and time.time() < deadline:
            time.sleep(0.05)
            self.out.seek(0)
            text = self.out.read()
        self.tracker = re.search(r"^tracker (\S+)", text, re.M).group(1)
        self.hashes = re.findall(r"^hash ([0-9A-F]{40})", text, re.M)

    def stop(self):
        end(self.process)
        self.out.close()


class Moments:
    """The first time each of some patterns showed in a stream of lines."""

    def __init__(self, patterns):
        self.patterns = patterns
        self.seen = {}

    def line(self, text, at):
        for name, pattern in self.patterns:
            if name not in self.seen and re.search(pattern, text):
                self.seen[name] = at


PLAYER_MOMENTS = [
    ("player: connected", rb"^Resolving|^Connecting"),
    ("player: cache filling", rb"^Cache fill:"),
    ("player: format known", rb"(?i)file format detected|Video stream found|VIDEO:"),
    ("player: playback starts", rb"^Starting playback"),
]

SERVER_MOMENTS = [
    ("server: hash looked up", r"looking for peers and metadata"),
    ("server: metadata", r": metadata of "),
    ("server: hash answered", r"hash [0-9A-F]{40} (streams|lists)"),
]


def wait_for_status(process, moments=None, started=None, deadline_s=60):
    """Reads the player's output until its first status line; gives the time."""
    os.set_blocking(process.stdout.fileno(), False)
    seen = b""
    end_at = time.time() + deadline_s
    while time.time() < end_at:
        chunk = process.stdout.read()
        if chunk:
            now = time.monotonic()
            if moments is not None:
                for text in re.split(rb"[\r\n]", chunk):
                    moments.line(text, now - started)
            seen += chunk
            if STATUS.search(seen):
                return now
        elif process.poll() is not None:
            break
        time.sleep(0.002)
    raise RuntimeError("no status line: " + seen[-400:].decode(errors="replace"))


def folder_bytes(path):
    """Bytes the folder's files hold on disk (their files are sparse)."""
    total = 0
    for root, _, files in os.walk(path):
        for f in files:
            try:
                total += os.stat(os.path.join(root, f)).st_blocks * 512
            except OSError:
                pass
    return total


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def location(address):
    opener = urllib.request.build_opener(NoRedirect)
    try:
        opener.open(address)
    except urllib.error.HTTPError as e:
        if e.headers["Location"]:
            return e.headers["Location"]
        raise RuntimeError(f"{address}: {e.code} {e.reason}, no redirect") from e
    raise RuntimeError("no redirect from " + address)


class Server:
    """vidmora-server on the swarm's tracker; its log lines are stamped as they come."""

    def __init__(self, build, tracker, cache, library):
        self.lines = []  # (time.monotonic(), line)
        self.process = spawn([os.path.join(build, "server", "vidmora-server"), "--library", library, "--no-dht",
                              "--tracker", tracker, "--peer-port", "0", "--cache", cache],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        cli = os.path.join(build, "tools", "vidmora-cli")
        for _ in range(300):
            if subprocess.call([cli, "server-request", "vmhome"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL) == 0:
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("the server did not answer")

    def read(self):
        for line in self.process.stderr:
            self.lines.append((time.monotonic(), line.decode(errors="replace").rstrip()))

    def stop(self):
        end(self.process)
        self.reader.join()
        self.process.stderr.close()


class StreamingServer:
    """A fresh swarm of the files and a server on an empty cache and library."""

    def __init__(self, build, helper, scratch, files, rate_kb=0):
        self.work = tempfile.mkdtemp(dir=scratch)
        self.swarm = Swarm(helper, os.path.join(self.work, "swarm"), files(self.work), rate_kb)
        self.cache = os.path.join(self.work, "cache")
        library = os.path.join(self.work, "library")
        os.makedirs(library)
        self.cli = os.path.join(build, "tools", "vidmora-cli")
        try:
            self.server = Server(build, self.swarm.tracker, self.cache, library)
        except BaseException:
            self.swarm.stop()
            raise

    def hash(self):
        return self.swarm.hashes[0]

    def request(self, text, idle_ms=None):
        """The server's answer; with idle_ms also the moment the request went out."""
        idle = ["--idle", str(idle_ms)] if idle_ms is not None else []
        process = spawn([self.cli, "server-request"] + idle + [text], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            answer, errors = process.communicate(timeout=60)
        finally:
            end(process)
        if process.returncode != 0:
            raise RuntimeError(f"server-request {text} failed: {errors.decode(errors='replace')}")
        sent = re.search(rb"^request sent (\d+\.\d+)$", errors, re.M)
        return answer.decode(errors="replace"), float(sent.group(1)) if sent else None

    def play_address(self, idle_ms=None):
        answer, sent = self.request("vidmora:" + self.hash(), idle_ms)
        # The first address with its key (the addresses are split by "|").
        return re.search(r"http://[^\s|]+?/play/[0-9A-F]{40}/1\?key=[^\s|]+", answer).group(0), sent

    def fetched(self):
        return folder_bytes(os.path.join(self.cache, self.hash()))

    def stop(self):
        try:
            self.server.stop()
        finally:
            self.swarm.stop()


def player(address):
    return spawn(["mplayer", "-nolirc", "-vo", "null", "-ao", "null", "-msglevel", "statusline=5", "--", address],
                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


# The client sends its hello when it starts and a hash request when the user
# asks, long after: the request goes out this long after the hello's answer
# (past the link's gap between two answers, 200 ms).
IDLE_MS = 400


def run_ours(build, helper, clip, scratch):
    """Seconds from the hash request to the first status line, bytes fetched
    then, and the moments on the way."""
    ours = StreamingServer(build, helper, scratch, lambda work: [clip])
    p = None
    try:
        launched = time.monotonic()
        address, start = ours.play_address(IDLE_MS)
        stages = {"link: play address answered": time.monotonic() - start,
                  "(vidmora-cli's start, connection and hello, before the request)": start - launched - IDLE_MS / 1000}
        media = location(address)
        stages["http: play address redirected"] = time.monotonic() - start
        moments = Moments(PLAYER_MOMENTS)
        p = player(media)
        stages["player: started"] = time.monotonic() - start
        first = wait_for_status(p, moments, start)
        fetched = ours.fetched()
        stages.update(moments.seen)
        stages["player: first status line"] = first - start
        server_moments = Moments(SERVER_MOMENTS)
        for at, line in list(ours.server.lines):
            if at >= start:
                server_moments.line(line, at - start)
        stages.update(server_moments.seen)
        return first - start, fetched, stages
    finally:
        if p is not None:
            end(p, signal.SIGKILL)
        ours.stop()


def run_webtorrent(webtorrent, helper, clip, scratch):
    work = tempfile.mkdtemp(dir=scratch)
    swarm = Swarm(helper, os.path.join(work, "swarm"), [clip])
    wt = None
    try:
        # A wrapper first on PATH keeps the player's output, which webtorrent
        # does not pass on.
        wrapper_dir = os.path.join(work, "bin")
        os.makedirs(wrapper_dir)
        log = os.path.join(work, "player.log")
        with open(os.path.join(wrapper_dir, "mplayer"), "w") as f:
            f.write(f"#!/bin/sh\nexec {shutil.which('mplayer')} \"$@\" -nolirc -vo null -ao null "
                    f"-msglevel statusline=5 >'{log}' 2>&1\n")
        os.chmod(os.path.join(wrapper_dir, "mplayer"), 0o755)
        env = dict(os.environ, PATH=wrapper_dir + ":" + os.environ["PATH"])
        magnet = f"magnet:?xt=urn:btih:{swarm.hashes[0].lower()}&tr={urllib.parse.quote(swarm.tracker, safe='')}"
        start = time.monotonic()
        # Its player runs in its group: ending the group ends the player.
        wt = spawn([webtorrent, "download", magnet, "--mplayer", "-o", os.path.join(work, "out"), "--quiet"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        end_at = time.time() + 60
        while time.time() < end_at:
            if os.path.exists(log):
                with open(log, "rb") as f:
                    if STATUS.search(f.read()):
                        return time.monotonic() - start
            time.sleep(0.002)
        raise RuntimeError("webtorrent: no status line")
    finally:
        if wt is not None:
            end(wt, signal.SIGKILL)
        swarm.stop()


def seek_into_unfetched(build, helper, scratch):
    """First bytes of a Range near the end of a 32 MiB file seeded at 1 MiB/s."""
    size = 32 << 20

    def big_file(work):
        big = os.path.join(work, "Big.mp4")
        with open(big, "wb") as f:
            f.write(os.urandom(size))
        return [big]

    ours = StreamingServer(build, helper, scratch, big_file, rate_kb=1024)
    try:
        media = location(ours.play_address()[0])
        before = ours.fetched()
        request = urllib.request.Request(media, headers={"Range": f"bytes={size - (1 << 20)}-"})
        start = time.monotonic()
        with urllib.request.urlopen(request) as r:
            r.read(1)
            first = time.monotonic() - start
            r.read((256 << 10) - 1)
            quarter = time.monotonic() - start
        return first, quarter, before
    finally:
        ours.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    webtorrent = install_webtorrent(os.path.join(build, "bench", "server", "webtorrent"))
    in_own_namespace()
    os.environ[MARK] = f"{os.getpid()}-{time.time_ns()}"
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    clip = os.path.join(source, "tests", "fixtures", "clip-long.mp4")
    helper = os.path.join(build, "tests", "e2e", "swarm_helper")
    ours, theirs, fetched, stages = [], [], [], {}
    with tempfile.TemporaryDirectory(prefix="vidmora-stream-bench") as scratch:
        for run in range(args.runs):
            t, b, s = run_ours(build, helper, clip, scratch)
            ours.append(t)
            fetched.append(b)
            for name, at in s.items():
                stages.setdefault(name, []).append(at)
            theirs.append(run_webtorrent(webtorrent, helper, clip, scratch))
            print(f"run {run + 1}: ours {ours[-1]:.3f} s ({b} bytes fetched), webtorrent {theirs[-1]:.3f} s",
                  flush=True)
        seek, quarter, before = seek_into_unfetched(build, helper, scratch)
    clip_size = os.path.getsize(clip)
    print(f"median to the first status line: ours {statistics.median(ours):.3f} s, "
          f"webtorrent {statistics.median(theirs):.3f} s, ratio {statistics.median(ours) / statistics.median(theirs):.2f}")
    print(f"bytes fetched before the first status line: median {int(statistics.median(fetched))} "
          f"of the clip's {clip_size}")
    print("where our time went, from the hash request (median, min-max over the runs that saw it):")
    for name, ats in sorted(stages.items(), key=lambda item: statistics.median(item[1])):
        print(f"  {statistics.median(ats):6.3f} s ({min(ats):.3f}-{max(ats):.3f}, {len(ats)} runs)  {name}")
    print(f"seek into an unfetched region (1 MiB before the end of 32 MiB seeded at 1 MiB/s, {before} bytes "
          f"fetched then): first byte after {seek:.3f} s, 256 KiB after {quarter:.3f} s")
    left = leftovers()
    if left:
        print("processes of this benchmark still running:\n  " + "\n  ".join(left))
        sys.exit(1)
    print("no process of this benchmark is left running")


if __name__ == "__main__":
    main()
