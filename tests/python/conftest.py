# Shared by the lithara_outer_glow tests: the built tool and module (from CTest's environment),
# layers with hard and soft edges and holes, and the tool run on a layer as a PNG file.
import os
import subprocess

import numpy
import pytest
from PIL import Image

import lithara_outer_glow as glow

TOOL = os.environ.get("OG_TOOL", "")
MODULE = os.environ.get("OG_MODULE_FILE", "")
# The tree's own library that loads but lacks FilterMain (tests/shell's partial module).
PARTIAL_MODULE = os.environ.get("OG_PARTIAL_MODULE_FILE", "")
# Under AddressSanitizer the process maps terabytes of shadow and keeps freed memory in quarantine,
# so address-space limits and resident-size measurements mean nothing there.
UNDER_ASAN = os.environ.get("OG_UNDER_ASAN") == "1"


def make_layer(height, width, seed):
    """An RGBA layer with random colours, an opaque block, a soft ramp and transparent holes."""
    rng = numpy.random.default_rng(seed)
    layer = rng.integers(0, 256, size=(height, width, 4), dtype=numpy.uint8)
    alpha = layer[:, :, 3]
    alpha[rng.random((height, width)) < 0.3] = 0
    alpha[height // 4 : height // 2 + 1, width // 4 : width // 2 + 1] = 255
    if width > 1:
        alpha[:, : width // 3] = numpy.linspace(0, 255, width // 3, dtype=numpy.uint8)[None, :]
    return layer


def write_png(path, pixels):
    Image.fromarray(numpy.ascontiguousarray(pixels), "RGBA").save(path)


def read_png(path):
    with Image.open(path) as image:
        assert image.mode == "RGBA"
        return numpy.asarray(image).copy()


@pytest.fixture
def run_tool(tmp_path):
    """Renders `layer` with the tool and these options; returns the result's pixels."""

    def run(layer, options):
        source = tmp_path / "layer.png"
        result = tmp_path / "glow.png"
        write_png(source, layer)
        subprocess.run([TOOL, "-q", "--module", MODULE, *options, str(source), "-o", str(result)], check=True)
        return read_png(result)

    return run


@pytest.fixture(autouse=True)
def built_module():
    """Every test starts on the module built in this tree, as the default search finds it."""
    glow.load_module(MODULE)
    yield glow
