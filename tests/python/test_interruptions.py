# What interrupts the module from outside: the interpreter's exit while a daemon thread is inside
# it, and Ctrl+C while the main thread renders. Each case runs in an interpreter of its own, whose
# exit status and output tell what happened.
import subprocess
import sys
import textwrap

import pytest

from conftest import MODULE

# A child still running by then hangs: the wait bounds a failure, it measures nothing.
CHILD_DEADLINE_SECONDS = 120

# A daemon thread calls into the module over and over (its first call over before the main thread
# leaves), so the exit finds it inside the module, or about to take the interpreter lock back.
DAEMON_AT_EXIT = textwrap.dedent(
    """
    import sys, threading, numpy
    import lithara_outer_glow as glow
    glow.load_module(sys.argv[1])
    layer = numpy.zeros((300, 300, 4), numpy.uint8)
    layer[100:200, 100:200, 3] = 255
    # An Effect of its own, which the exit frees with the module's globals.
    effect = glow.Effect(sys.argv[1])
    calls = {
        "render": lambda: glow.render(layer, blur=10),
        "Effect.render": lambda: effect.render(layer, blur=10, composite=True),
        "load_module": lambda: glow.load_module(sys.argv[1]),
        "set_threads": lambda: glow.set_threads(3),
    }
    call = calls[sys.argv[2]]
    begun = threading.Event()

    def again_and_again():
        call()
        begun.set()
        while True:
            call()

    threading.Thread(target=again_and_again, daemon=True).start()
    begun.wait()
    """
)

# SIGINT reaches the process while the main thread renders the first of two layers, handed over
# by map() so that no Python code runs between the renders: the first render ends, its result is
# not kept, and the second never starts. Afterwards no render holds the pool (set_threads waits
# for every one) and a render gives the same bytes as before.
CTRL_C_MID_RENDER = textwrap.dedent(
    """
    import functools, json, os, signal, sys, threading, numpy
    import lithara_outer_glow as glow
    glow.load_module(sys.argv[1])
    keywords = json.loads(sys.argv[2])
    glow.set_threads(4)
    layer = numpy.zeros((2000, 2000, 4), numpy.uint8)
    layer[600:1400, 600:1400, 3] = 255
    expected = glow.render(layer, **keywords)
    # With an interval this long the interrupting thread gets the interpreter lock only when the
    # main thread lets go of it: inside the render.
    sys.setswitchinterval(1000)
    begun = threading.Event()

    def interrupt():
        begun.wait()
        os.kill(os.getpid(), signal.SIGINT)

    interrupter = threading.Thread(target=interrupt)
    interrupter.start()
    kept = []
    try:
        begun.set()
        kept.extend(map(functools.partial(glow.render, **keywords), [layer, layer]))
        print("no interrupt")
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    sys.setswitchinterval(0.005)
    interrupter.join()
    print("kept", len(kept))
    glow.set_threads(2)
    again = glow.render(layer, **keywords)
    same = numpy.array_equal(again[0], expected[0]) and again[1] == expected[1]
    print("same bytes" if same else "other bytes")
    """
)


def run_python(script, *arguments):
    return subprocess.run([sys.executable, "-c", script, MODULE, *arguments], capture_output=True, text=True,
                          timeout=CHILD_DEADLINE_SECONDS)


@pytest.mark.parametrize("call", ["render", "Effect.render", "load_module", "set_threads"])
def test_the_exit_with_a_daemon_thread_inside_the_module_is_a_clean_one(call):
    for _ in range(5):
        done = run_python(DAEMON_AT_EXIT, call)
        assert (done.returncode, done.stderr) == (0, "")


@pytest.mark.parametrize("keywords", ['{"blur": 40}', '{"blur": 40, "composite": true, "background": [1, 2, 3]}'])
def test_ctrl_c_mid_render_raises_once_the_render_ends_and_keeps_nothing(keywords):
    done = run_python(CTRL_C_MID_RENDER, keywords)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n") == ["KeyboardInterrupt", "kept 0", "same bytes", ""]
