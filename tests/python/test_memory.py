# 10,000 renders leave the process's memory flat: what it holds (its resident set) after them is
# what it held after the first thousand.
import numpy
import pytest

from conftest import UNDER_ASAN, make_layer

import lithara_outer_glow as glow


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


@pytest.mark.skipif(UNDER_ASAN, reason="AddressSanitizer keeps freed memory in quarantine")
def test_ten_thousand_renders_leave_memory_flat():
    layers = [make_layer(24 + i, 40 - i, seed=i) for i in range(4)]
    keywords = [{}, {"composite": True}, {"canvas": "layer", "background": (1, 2, 3)}, {"canvas": "even", "blur": 9}]
    bad = numpy.zeros((3, 3, 3), numpy.uint8)

    def renders(count):
        for i in range(count):
            image, _ = glow.render(layers[i % 4], **keywords[i % 4])
            assert image.base is not None
            if i % 100 == 0:
                with pytest.raises(ValueError):
                    glow.render(bad)
                with pytest.raises(ValueError):
                    glow.render(layers[0], blur=99)

    renders(1000)
    before = resident_bytes()
    renders(10_000)
    grown = resident_bytes() - before
    assert grown < 1 << 20, f"the resident set grew by {grown} bytes over 10,000 renders"


def test_a_result_owns_its_memory_and_outlives_the_module():
    image, _ = glow.render(make_layer(5, 5, seed=0))
    glow.load_module(glow.module_path())  # the session that rendered it is gone
    copy = image.copy()
    del image
    assert copy.sum() > 0
