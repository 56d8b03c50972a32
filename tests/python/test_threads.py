# Renders release the interpreter lock and share the process's worker pool: Python threads
# render at once, and neither they nor the pool's size change a byte.
import os
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy
import pytest

from conftest import make_layer

import lithara_outer_glow as glow

CASES = [(make_layer(40 + 17 * i, 90 - 11 * i, seed=i), {"blur": 3 * i, "intensity": 50 * i, "composite": i % 2 == 0})
         for i in range(8)]


@pytest.fixture
def pool_size():
    before = glow.threads()
    yield glow.set_threads
    glow.set_threads(before)


def a_cpu_quota_may_be_set():
    """Whether this machine's control groups hold a CPU quota at their root (v2 or v1)."""
    for path in ("/sys/fs/cgroup/cpu.max", "/sys/fs/cgroup/unified/cpu.max", "/sys/fs/cgroup/cpu/cpu.cfs_quota_us"):
        try:
            with open(path) as quota:
                if quota.read().split()[0] not in ("max", "-1"):
                    return True
        except (OSError, IndexError):
            pass
    return False


@pytest.mark.parametrize("cpus", [1, 3])
def test_the_default_pool_is_the_cpus_the_process_may_run_on(cpus):
    # As `taskset -c 0-2 python ...` starts it: the mask is set before the interpreter runs.
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < cpus:
        pytest.skip(f"fewer than {cpus} CPUs to choose from")
    mask = set(allowed[:cpus])
    script = "import lithara_outer_glow as glow; print(glow.threads())"
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          preexec_fn=lambda: os.sched_setaffinity(0, mask))
    assert done.returncode == 0, done.stderr
    threads = int(done.stdout)
    assert 1 <= threads <= cpus
    if not a_cpu_quota_may_be_set():
        assert threads == cpus


def test_eight_python_threads_give_the_bytes_of_serial_renders(pool_size):
    expected = [glow.render(layer, **keywords) for layer, keywords in CASES]
    for threads in (1, 3, 8):
        pool_size(threads)
        with ThreadPoolExecutor(8) as executor:
            # Every case several times over, interleaved.
            results = list(executor.map(lambda case: glow.render(case[0], **case[1]), CASES * 4))
        for got, want in zip(results, expected * 4):
            numpy.testing.assert_array_equal(got[0], want[0])
            assert got[1] == want[1]


def test_the_pool_size_changes_no_byte(pool_size):
    layer = make_layer(700, 900, seed=2)
    pool_size(1)
    expected = glow.render(layer, blur=25, intensity=200, composite=True, background=(3, 4, 5))
    for threads in (2, 7, 16):
        pool_size(threads)
        assert glow.threads() == threads
        got = glow.render(layer, blur=25, intensity=200, composite=True, background=(3, 4, 5))
        numpy.testing.assert_array_equal(got[0], expected[0])


@pytest.fixture
def no_forced_switches():
    # The interpreter hands its lock to a waiting thread only when the holder lets go of it: no
    # switch is forced after an interval, so only a render that releases the lock lets another in.
    before = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(before)


def test_the_interpreter_runs_while_a_render_does(pool_size, no_forced_switches):
    # This thread keeps the lock from waking the other one until the render releases it: the other
    # thread's Python, which needs the lock, runs inside a render, or only after the last one (when
    # join() lets go), and then sees no render running. Renders repeat until it has run, so a thread
    # the system starts late still gets in; a render that keeps the lock lets it in none of them.
    pool_size(1)
    layer = make_layer(300, 300, seed=4)
    woken = threading.Event()
    state = {"rendering": False, "seen": None}

    def note_what_runs():
        woken.wait()
        state["seen"] = state["rendering"]

    other = threading.Thread(target=note_what_runs)
    other.start()
    woken.set()
    renders = 0
    while state["seen"] is None and renders < 200:
        state["rendering"] = True
        glow.render(layer, blur=20, intensity=100)
        state["rendering"] = False
        renders += 1
    other.join()
    assert state["seen"] is True, f"no Python ran during any of {renders} renders"
