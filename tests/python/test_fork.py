# Forks, as multiprocessing's default start method makes them on Linux, while the module is idle
# and while another thread renders: every child renders the parent's bytes and none hangs on a lock
# that the fork split.
import multiprocessing
import sys
import threading

import numpy
import pytest

from conftest import MODULE, make_layer

import lithara_outer_glow as glow

if not hasattr(multiprocessing, "get_all_start_methods") or "fork" not in multiprocessing.get_all_start_methods():
    pytest.skip("no fork() here", allow_module_level=True)

FORK = multiprocessing.get_context("fork")
LAYER = make_layer(300, 400, seed=7)
KEYWORDS = {"blur": 12, "intensity": 150, "composite": True}
# What the other thread renders meanwhile: large, so that a fork finds it inside the module.
BUSY_LAYER = make_layer(1500, 1500, seed=8)
# A child still running by then hangs: the wait bounds a failure, it measures nothing.
CHILD_DEADLINE_SECONDS = 60


def render_and_compare(expected, render):
    image, place = render(LAYER, **KEYWORDS)
    sys.exit(0 if numpy.array_equal(image, expected[0]) and place == expected[1] else 1)


def fork_and_check(expected, render=glow.render):
    child = FORK.Process(target=render_and_compare, args=(expected, render))
    child.start()
    child.join(CHILD_DEADLINE_SECONDS)
    if child.is_alive():
        child.kill()
        child.join()
        pytest.fail("the forked child hangs in its render")
    assert child.exitcode == 0, "the forked child rendered other bytes"


@pytest.fixture
def pool_of_four():
    before = glow.threads()
    glow.set_threads(4)
    yield
    glow.set_threads(before)


@pytest.fixture
def lock_held_until_released():
    # With an interval this long a thread keeps the interpreter lock until it lets go of it itself:
    # the main thread then runs only while the other thread is inside a render.
    before = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    yield
    sys.setswitchinterval(before)


def test_a_fork_while_idle_renders_the_parents_bytes(pool_of_four):
    expected = glow.render(LAYER, **KEYWORDS)
    for _ in range(2):
        fork_and_check(expected)
    # The parent's pool still works as before.
    numpy.testing.assert_array_equal(glow.render(LAYER, **KEYWORDS)[0], expected[0])


def test_forks_while_another_thread_renders_render_the_parents_bytes(pool_of_four, lock_held_until_released):
    expected = glow.render(LAYER, **KEYWORDS)
    busy_expected = glow.render(BUSY_LAYER, blur=30, composite=True)
    begun = threading.Event()
    stop = threading.Event()
    busy_results = []

    def keep_rendering():
        begun.set()
        while not stop.is_set():
            busy_results.append(glow.render(BUSY_LAYER, blur=30, composite=True))

    renderer = threading.Thread(target=keep_rendering)
    renderer.start()
    try:
        begun.wait()
        for _ in range(8):
            fork_and_check(expected)
    finally:
        stop.set()
        renderer.join()
    # The renders that the forks interrupted in the parent went on undisturbed.
    assert busy_results
    for image, place in busy_results:
        numpy.testing.assert_array_equal(image, busy_expected[0])
        assert place == busy_expected[1]


def test_an_effect_made_before_the_fork_renders_the_parents_bytes_in_the_child(pool_of_four):
    effect = glow.Effect(MODULE)
    expected = effect.render(LAYER, **KEYWORDS)
    fork_and_check(expected, effect.render)
