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
the link's opening like the client's. Each run gets a fresh swarm and an empty cache. Also measured: the bytes our
server had fetched at the first status line, and the time to the first byte
of a Range request into a region not yet fetched (a slow seeder of a larger
file).

    bench/server/stream_bench.py [--build build] [--runs 7]

webtorrent-cli is installed by this script into BUILD/bench/server/webtorrent
(npm install --ignore-scripts; a dependency's install script demands another
package manager). Its optional WebRTC module needs a native part that cannot
be fetched here and that a tracker-and-TCP swarm never uses: its loader is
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


def in_own_namespace():
    """Re-runs this script inside a network namespace with loopback up."""
    if os.environ.get("VIDMORA_BENCH_NS") == "1":
        return
    unshare = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]
    env = dict(os.environ, VIDMORA_BENCH_NS="1")
    command = " ".join(["ip link set lo up &&", "exec", sys.executable] + [f"'{a}'" for a in sys.argv])
    sys.exit(subprocess.call(unshare + ["sh", "-c", command], env=env))


def install_webtorrent(folder):
    cli = os.path.join(folder, "node_modules", ".bin", "webtorrent")
    if not os.path.exists(cli):
        os.makedirs(folder, exist_ok=True)
        subprocess.check_call(["npm", "install", "--prefix", folder, "--ignore-scripts", "--no-audit", "--no-fund",
                               "webtorrent-cli"], stdout=subprocess.DEVNULL)
    loader = os.path.join(folder, "node_modules", "node-datachannel", "dist", "esm", "lib", "node-datachannel.mjs")
    if os.path.exists(loader):
        with open(loader, "w") as f:
            f.write(STUB)
    return cli


class Swarm:
    def __init__(self, helper, work, files, rate_kb=0):
        args = [helper] + (["--rate", str(rate_kb)] if rate_kb else []) + [work] + files
        self.out = open(os.path.join(work + ".txt"), "w+")
        self.process = subprocess.Popen(args, stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        text = ""
        while "ready" not in text and time.time() < deadline:
            time.sleep(0.05)
            self.out.seek(0)
            text = self.out.read()
        self.tracker = re.search(r"^tracker (\S+)", text, re.M).group(1)
        self.hashes = re.findall(r"^hash ([0-9A-F]{40})", text, re.M)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()


def wait_for_status(process, deadline_s=60):
    """Reads the player's output until its first status line; gives the time."""
    os.set_blocking(process.stdout.fileno(), False)
    seen = b""
    end = time.time() + deadline_s
    while time.time() < end:
        chunk = process.stdout.read()
        if chunk:
            seen += chunk
            if STATUS.search(seen):
                return time.monotonic()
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
        return e.headers["Location"]
    raise RuntimeError("no redirect from " + address)


def start_server(build, tracker, cache, library):
    server = subprocess.Popen([os.path.join(build, "server", "vidmora-server"), "--library", library, "--no-dht",
                               "--tracker", tracker, "--peer-port", "0", "--cache", cache, "--quiet"])
    cli = os.path.join(build, "tools", "vidmora-cli")
    for _ in range(300):
        if subprocess.call([cli, "server-request", "vmhome"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL) == 0:
            return server
        time.sleep(0.1)
    raise RuntimeError("the server did not answer")


class StreamingServer:
    """A fresh swarm of the files and a server on an empty cache and library."""

    def __init__(self, build, helper, scratch, files, rate_kb=0):
        self.work = tempfile.mkdtemp(dir=scratch)
        self.swarm = Swarm(helper, os.path.join(self.work, "swarm"), files(self.work), rate_kb)
        self.cache = os.path.join(self.work, "cache")
        library = os.path.join(self.work, "library")
        os.makedirs(library)
        self.cli = os.path.join(build, "tools", "vidmora-cli")
        self.server = start_server(build, self.swarm.tracker, self.cache, library)

    def hash(self):
        return self.swarm.hashes[0]

    def play_address(self):
        answer = subprocess.check_output([self.cli, "server-request", "vidmora:" + self.hash()], text=True)
        return re.search(r"http://\S+?/play/[0-9A-F]{40}/1", answer).group(0)

    def fetched(self):
        return folder_bytes(os.path.join(self.cache, self.hash()))

    def stop(self):
        self.server.terminate()
        self.server.wait()
        self.swarm.stop()


def player(address):
    return subprocess.Popen(["mplayer", "-nolirc", "-vo", "null", "-ao", "null", "-msglevel", "statusline=5", "--",
                             address], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def run_ours(build, helper, clip, scratch):
    ours = StreamingServer(build, helper, scratch, lambda work: [clip])
    try:
        start = time.monotonic()
        p = player(location(ours.play_address()))
        first = wait_for_status(p)
        fetched = ours.fetched()
        p.kill()
        p.wait()
        return first - start, fetched
    finally:
        ours.stop()


def run_webtorrent(webtorrent, helper, clip, scratch):
    work = tempfile.mkdtemp(dir=scratch)
    swarm = Swarm(helper, os.path.join(work, "swarm"), [clip])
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
    wt = subprocess.Popen([webtorrent, "download", magnet, "--mplayer", "-o", os.path.join(work, "out"), "--quiet"],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        end = time.time() + 60
        while time.time() < end:
            if os.path.exists(log):
                with open(log, "rb") as f:
                    if STATUS.search(f.read()):
                        return time.monotonic() - start
            time.sleep(0.002)
        raise RuntimeError("webtorrent: no status line")
    finally:
        os.killpg(wt.pid, signal.SIGKILL)
        wt.wait()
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
        media = location(ours.play_address())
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
    in_own_namespace()
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    clip = os.path.join(source, "tests", "fixtures", "clip-long.mp4")
    helper = os.path.join(build, "tests", "e2e", "swarm_helper")
    webtorrent = install_webtorrent(os.path.join(build, "bench", "server", "webtorrent"))
    ours, theirs, fetched = [], [], []
    with tempfile.TemporaryDirectory(prefix="vidmora-stream-bench") as scratch:
        for run in range(args.runs):
            t, b = run_ours(build, helper, clip, scratch)
            ours.append(t)
            fetched.append(b)
            theirs.append(run_webtorrent(webtorrent, helper, clip, scratch))
            print(f"run {run + 1}: ours {ours[-1]:.3f} s ({b} bytes fetched), webtorrent {theirs[-1]:.3f} s",
                  flush=True)
        seek, quarter, before = seek_into_unfetched(build, helper, scratch)
    clip_size = os.path.getsize(clip)
    print(f"median to the first status line: ours {statistics.median(ours):.3f} s, "
          f"webtorrent {statistics.median(theirs):.3f} s, ratio {statistics.median(ours) / statistics.median(theirs):.2f}")
    print(f"bytes fetched before the first status line: median {int(statistics.median(fetched))} "
          f"of the clip's {clip_size}")
    print(f"seek into an unfetched region (1 MiB before the end of 32 MiB seeded at 1 MiB/s, {before} bytes "
          f"fetched then): first byte after {seek:.3f} s, 256 KiB after {quarter:.3f} s")


if __name__ == "__main__":
    main()
