#!/usr/bin/env python3
"""Runs one recipe of the docs' "Many frames, many machines" and checks what it makes.

    check_many_frames.py RECIPE TOOL DOC

The recipe is the fenced block after the line <!-- many-frames: RECIPE --> of DOC. It runs in a
scratch folder beside frames/ (small PNGs with soft and hard alpha) or in.mov, with TOOL's folder
first on PATH; its results must be what one plain run of the tool makes. What a recipe needs
beyond the tool (GNU parallel, ffmpeg, ssh, Dask) missing: exit 77, skipped. The Python module's
interpreter and folder come in OG_PYTHON and OG_PYTHONPATH.
"""
import hashlib
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FRAMES = 40
OPTIONS = ["-q", "--blur", "8", "--composite"]  # what every recipe renders with
SKIPPED = 77


class Skip(Exception):
    pass


def recipe(doc, name):
    lines = pathlib.Path(doc).read_text(encoding="utf-8").split("\n")
    marker = lines.index(f"<!-- many-frames: {name} -->")
    end = lines.index("```", marker + 2)
    return "\n".join(lines[marker + 2:end]) + "\n"


def png(width, height, rows):
    """An 8-bit RGBA PNG of `rows` (bytes of 4 * width each)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def make_frames(folder, count=FRAMES):
    folder.mkdir()
    for n in range(count):
        width, height = 12 + n % 7, 9 + n % 5
        rows = []
        for y in range(height):
            row = bytearray()
            for x in range(width):
                alpha = 255 if abs(x - width // 2) + abs(y - height // 2) < 4 + n % 3 else (x * 37 + n) % 97
                row += bytes((x * 20 % 256, y * 25 % 256, n * 6 % 256, alpha))
            rows.append(bytes(row))
        (folder / f"frame-{n + 1:04d}.png").write_bytes(png(width, height, rows))


def need(*programs):
    for program in programs:
        if shutil.which(program) is None:
            raise Skip(f"{program} is not installed")


def run(command, folder, environment, **extra):
    done = subprocess.run(command, cwd=folder, env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, **extra)
    if done.returncode != 0:
        raise AssertionError(f"{command[:3]}... exited {done.returncode}:\n{done.stderr}")
    return done.stdout


def same_files(made, expected, digests=None):
    """Every file of `expected` is in `made` with the same bytes, or the same `digests` (a
    function from a folder to each name's digest)."""
    names = sorted(p.name for p in expected.iterdir())
    got = sorted(p.name for p in made.iterdir()) if made.is_dir() else []
    if got != names:
        raise AssertionError(f"{made} holds {len(got)} files, not the {len(names)} expected")
    read = digests or (lambda folder: {p.name: p.read_bytes() for p in folder.iterdir()})
    ours, theirs = read(made), read(expected)
    for name in names:
        if ours[name] != theirs[name]:
            raise AssertionError(f"{made / name} differs from one run's {expected / name}")


def reference(tool, folder, environment):
    names = "".join(f"{p}\n" for p in sorted((folder / "frames").iterdir()))
    (folder / "names.txt").write_text(names)
    run([tool, *OPTIONS, "--files-from", "names.txt", "-d", "reference"], folder, environment)
    return folder / "reference"


def start_ssh(folder, environment):
    """An sshd of this test's own on 127.0.0.1 and an ssh_config naming it render1 and render2;
    its process, or None where none can be started here (not root, no sshd)."""
    sshd = "/usr/sbin/sshd"
    if os.geteuid() != 0 or not os.path.exists(sshd) or shutil.which("ssh") is None:
        return None
    os.makedirs("/run/sshd", exist_ok=True)  # its privilege separation folder
    keys = folder / "keys"
    keys.mkdir()
    for key in ("host", "user"):
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(keys / key)], folder, environment)
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    (keys / "sshd_config").write_text(
        f"ListenAddress 127.0.0.1\nPort {port}\nHostKey {keys}/host\nAuthorizedKeysFile {keys}/user.pub\n"
        "PasswordAuthentication no\nKbdInteractiveAuthentication no\nStrictModes no\nUsePAM no\nPidFile none\n"
        f"SetEnv PATH={environment['PATH']}\n")
    (keys / "ssh_config").write_text(
        f"Host render1 render2\n  HostName 127.0.0.1\n  Port {port}\n  IdentityFile {keys}/user\n"
        "  IdentitiesOnly yes\n  BatchMode yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
        "  LogLevel ERROR\n")
    daemon = subprocess.Popen([sshd, "-D", "-e", "-f", str(keys / "sshd_config")], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=open(keys / "sshd.log", "w"))
    environment["PARALLEL_SSH"] = f"ssh -F {keys}/ssh_config"
    # Ready once a login works: a bounded wait, never an open-ended one.
    for _ in range(100):
        if daemon.poll() is not None:
            break
        if subprocess.run(["ssh", "-F", str(keys / "ssh_config"), "render1", "true"],
                          stdin=subprocess.DEVNULL, capture_output=True).returncode == 0:
            return daemon
        time.sleep(0.05)
    daemon.kill()
    daemon.wait()
    raise AssertionError(f"sshd did not take a login: {(keys / 'sshd.log').read_text()}")


def framemd5(video, folder, environment):
    listed = run(["ffmpeg", "-v", "error", "-i", str(video), "-f", "framemd5", "-"], folder, environment)
    return [line.split(",")[-1].strip() for line in listed.splitlines() if line and not line.startswith("#")]


def check(name, tool, doc, folder, environment):
    block = recipe(doc, name)
    if name in ("files-from", "xargs", "parallel", "machines"):
        if name in ("parallel", "machines"):
            need("parallel")
        # Over ssh each name costs a few logins (its copy there, its result back, the cleanup).
        make_frames(folder / "frames", 6 if name == "machines" else FRAMES)
        expected = reference(tool, folder, environment)
        daemon = None
        if name == "machines":
            need("rsync")
            daemon = start_ssh(folder, environment)
            # Without an ssh server of its own the recipe runs on this machine alone (':').
            (folder / "machines.txt").write_text("2/render1\n2/render2\n" if daemon else ":\n")
            print("through ssh on 127.0.0.1" if daemon else "on ':' alone: no ssh server could be started")
        try:
            run(["bash", "-euo", "pipefail", "-c", block], folder, environment, timeout=120)
        finally:
            if daemon:
                daemon.kill()
                daemon.wait()
        same_files(folder / "out", expected)
    elif name == "video-parts":
        need("ffmpeg", "ffprobe")
        run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30000/1001", "-frames:v", "22",
             "-c:v", "png", "in.mov"], folder, environment)
        run(["bash", "-euo", "pipefail", "-c", block], folder, environment, timeout=120)
        one = ("ffmpeg -v error -i in.mov -f rawvideo -pix_fmt rgba - | outer-glow " + " ".join(OPTIONS) +
               " --canvas even --raw 1920x1080 - -o - | ffmpeg -v error -f rawvideo -pix_fmt rgba -s 1938x1098"
               " -framerate 30000/1001 -i - -c:v ffv1 one.mkv")
        run(["bash", "-euo", "pipefail", "-c", one], folder, environment)
        parts, whole = framemd5(folder / "glow.mkv", folder, environment), framemd5(folder / "one.mkv", folder,
                                                                                     environment)
        if len(list((folder / "parts").iterdir())) != 4 or parts != whole or len(whole) != 22:
            raise AssertionError(f"the joined parts' {len(parts)} frames are not one run's {len(whole)}")
    elif name == "dask":
        python = os.environ.get("OG_PYTHON", "")
        probe = subprocess.run([python, "-c", "import dask.distributed, PIL, numpy, lithara_outer_glow"],
                               env=environment, capture_output=True, text=True) if python else None
        if probe is None or probe.returncode != 0:
            raise Skip("the Python module, Dask's distributed, PIL or numpy cannot be imported: "
                       + (probe.stderr.strip().splitlines()[-1] if probe and probe.stderr else "no OG_PYTHON"))
        make_frames(folder / "frames")
        expected = reference(tool, folder, environment)
        (folder / "recipe.py").write_text(block)
        # The pixels as PIL decodes them, as the recipe saves them (its PNG bytes are PIL's own).
        decode = ("import hashlib, os, sys; from PIL import Image\n"
                  "for name in sorted(os.listdir(sys.argv[1])):\n"
                  "    im = Image.open(os.path.join(sys.argv[1], name)).convert('RGBA')\n"
                  "    print(name, *im.size, hashlib.sha256(im.tobytes()).hexdigest())\n")
        pixels = lambda folder: {line.split()[0]: line for line in run(  # noqa: E731
            [python, "-c", decode, str(folder)], folder, environment).splitlines()}
        for method in ("spawn", "fork"):
            shutil.rmtree(folder / "out", ignore_errors=True)
            run([python, "recipe.py"], folder,
                dict(environment, DASK_DISTRIBUTED__WORKER__MULTIPROCESSING_METHOD=method), timeout=120)
            same_files(folder / "out", expected, pixels)
            print(f"start method {method}: {FRAMES} frames equal to one run's")
    else:
        raise AssertionError(f"no check for the recipe {name}")


def main(name, tool, doc):
    environment = dict(os.environ)
    environment["PATH"] = str(pathlib.Path(tool).resolve().parent) + os.pathsep + environment["PATH"]
    if os.environ.get("OG_PYTHONPATH"):
        environment["PYTHONPATH"] = os.environ["OG_PYTHONPATH"]
    with tempfile.TemporaryDirectory(prefix=f"og-{name}-") as scratch:
        try:
            check(name, str(pathlib.Path(tool).resolve()), doc, pathlib.Path(scratch), environment)
        except Skip as reason:
            print(f"skipped: {reason}")
            return SKIPPED
        except AssertionError as failure:
            print(f"the recipe {name} of {doc}: {failure}")
            return 1
    print(f"the recipe {name} made what one run makes")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
