# render() at every reference setting (tests/reference-settings.txt) gives the bytes the table holds
# for the sample, as the tool's raw frames do, in every pixel format; and its keywords are the table
# of names'.
import hashlib
import inspect
import os
import shlex

import numpy
import pytest
from PIL import Image

import lithara_outer_glow as glow

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "reference-settings.txt")
SAMPLE = os.path.join(HERE, "..", "..", "examples", "sample.png")


def reference_settings():
    with open(TABLE, encoding="utf-8") as table:
        rows = [line.rstrip("\n").split(" | ") for line in table if line.strip() and not line.startswith("#")]
    return [(name, shlex.split(options), rgba) for name, options, _png, rgba in rows]


def keywords(options):
    """The tool's options of a row as render()'s keywords: --render-scale 1/2 is render_scale='1/2'."""
    given, at = {}, 0
    while at < len(options):
        keyword = options[at][2:].replace("-", "_")
        if keyword == "composite":
            given[keyword], at = True, at + 1
        else:
            given[keyword], at = options[at + 1], at + 2
    return given


SETTINGS = reference_settings()


def test_the_table_holds_the_four_settings():
    assert len(SETTINGS) == 4


# Where each pixel format keeps the RGBA channels, and where RGBA finds them again in it.
PIXEL_FORMATS = {"rgba": ([0, 1, 2, 3], [0, 1, 2, 3]), "bgra": ([2, 1, 0, 3], [2, 1, 0, 3]),
                 "argb": ([3, 0, 1, 2], [1, 2, 3, 0])}


@pytest.mark.parametrize("pixel_format", PIXEL_FORMATS)
@pytest.mark.parametrize("name,options,rgba", SETTINGS, ids=[name for name, _, _ in SETTINGS])
def test_every_reference_setting_gives_the_tables_bytes(name, options, rgba, pixel_format):
    with Image.open(SAMPLE) as sample:
        layer = numpy.asarray(sample.convert("RGBA")).copy()
    into, back = PIXEL_FORMATS[pixel_format]
    image, _ = glow.render(numpy.ascontiguousarray(layer[..., into]), pixel_format=pixel_format, **keywords(options))
    assert hashlib.sha256(numpy.ascontiguousarray(image[..., back]).tobytes()).hexdigest() == rgba, name


def test_keywords_come_from_the_table_of_names():
    layer = numpy.zeros((3, 3, 4), numpy.uint8)
    layer[1, 1] = 255
    assert (glow.render(layer, colour="navy", blur=2)[0] == glow.render(layer, color="navy", blur=2)[0]).all()
    with pytest.raises(TypeError, match="render\\(\\) got an unexpected keyword argument 'blurr'"):
        glow.render(layer, blurr=2)
    signature = inspect.signature(glow.render).parameters
    for keyword, default in (("blur", None), ("intensity", None), ("color", None), ("composite", False),
                             ("render_scale", (1, 1))):
        assert signature[keyword].default == default
