# Bad input to lithara_outer_glow: a clear exception naming what was wrong, and nothing broken
# afterwards (the next render equals a fresh one).
import subprocess
import sys
import textwrap

import numpy
import pytest

from conftest import MODULE, PARTIAL_MODULE, UNDER_ASAN, make_layer

import lithara_outer_glow as glow

LAYER = make_layer(6, 9, seed=1)


@pytest.mark.parametrize(
    "layer,error,named",
    [
        (numpy.zeros((4, 4, 3), numpy.uint8), ValueError, "shape (4, 4, 3) and dtype uint8"),
        (numpy.zeros((4, 4), numpy.uint8), ValueError, "shape (4, 4) and dtype uint8"),
        (numpy.zeros((2, 4, 4, 4), numpy.uint8), ValueError, "shape (2, 4, 4, 4) and dtype uint8"),
        (numpy.zeros((4, 4, 4), numpy.float32), TypeError, "shape (4, 4, 4) and dtype float32"),
        (numpy.zeros((4, 4, 4), numpy.uint16), TypeError, "shape (4, 4, 4) and dtype uint16"),
        (numpy.zeros((4, 4, 4), numpy.int8), TypeError, "shape (4, 4, 4) and dtype int8"),
        (numpy.zeros((4, 4, 4), bool), TypeError, "shape (4, 4, 4) and dtype bool"),
        ([[[0, 0, 0, 0]]], TypeError, "shape (1, 1, 4) and dtype int64"),
        ("layer.png", TypeError, "shape () and dtype <U9"),
        (numpy.broadcast_to(numpy.zeros(4, numpy.uint8), (30001, 2, 4)), ValueError, "at most 30000 pixels on a side"),
    ],
    ids=["rgb", "grey", "4d", "float32", "uint16", "int8", "bool", "list of ints", "a file name", "too tall"],
)
def test_layers_of_another_shape_or_type_are_refused_naming_both(layer, error, named):
    with pytest.raises(error, match="H x W x 4 array of uint8|at most") as raised:
        glow.render(layer)
    assert named in str(raised.value)


@pytest.mark.parametrize(
    "keywords,error,message",
    [
        ({"blur": 50.00001}, ValueError, "blur 50.00001 is outside Blur's range, 0.0 to 50.0"),
        ({"blur": -1}, ValueError, "blur -1 is outside Blur's range, 0.0 to 50.0"),
        ({"intensity": "600.1"}, ValueError, "intensity 600.1 is outside Intensity's range, 0.0 to 600.0"),
        ({"intensity": 10**30}, ValueError, "outside Intensity's range, 0.0 to 600.0"),
        ({"intensity": 1e300}, ValueError, "intensity 1000000000000000052504[0-9]* is outside Intensity's range"),
        ({"blur": float("nan")}, ValueError, "blur takes a decimal number, not 'NaN'"),
        ({"blur": "1e3"}, ValueError, "blur takes a decimal number, not '1e3'"),
        ({"blur": "--blur"}, ValueError, "^blur takes a decimal number, not '--blur'$"),
        ({"blur": [1]}, TypeError, "blur takes a number or decimal text, not list"),
        ({"blur": True}, TypeError, "blur takes a number or decimal text, not bool"),
        ({"color": "orange-ish"}, ValueError, "color takes a colour .*'orange-ish'"),
        ({"color": (0, 256, 0)}, ValueError, r"color takes \(r, g, b\) with each channel 0 to 255, not \(0, 256, 0\)"),
        ({"color": (0.5, 0, 0)}, TypeError, "color takes colour text"),
        ({"background": (1, 2)}, TypeError, "background takes colour text"),
        ({"render_scale": (2, 1)}, ValueError, "render_scale takes .*1 <= N <= D, not '2/1'"),
        ({"render_scale": (0, 1)}, ValueError, "render_scale takes .*not '0/1'"),
        ({"render_scale": 0.5}, TypeError, r"render_scale takes \(N, D\)"),
        ({"quality": "fast"}, ValueError, "quality takes best or draft, not 'fast'"),
        ({"canvas": "video"}, ValueError, "canvas takes effect, layer or even, not 'video'"),
        ({"composite": numpy.ones(2)}, ValueError, "truth value of an array"),
    ],
    ids=lambda value: None if isinstance(value, (dict, type)) else "",
)
def test_bad_keywords_name_the_keyword_and_the_range(keywords, error, message):
    with pytest.raises(error, match=message):
        glow.render(LAYER, **keywords)
    # The values at the very ends of the ranges render.
    glow.render(LAYER, blur=50, intensity=600)
    glow.render(LAYER, blur=0, intensity=0)


# Each a TypeError of one line that names what was wrong and what was likely meant, never the
# array's repr however large the layer; the misspelt keyword's case and a part of a keyword count.
@pytest.mark.parametrize(
    "positional,keywords,message",
    [
        ((), {"blurr": 3}, "^render\\(\\) got an unexpected keyword argument 'blurr'; did you mean 'blur'\\?$"),
        ((), {"intesity": 3}, "'intesity'; did you mean 'intensity'\\?$"),
        ((), {"Color": "red"}, "'Color'; did you mean 'color'\\?$"),
        ((), {"scale": (1, 2)}, "'scale'; did you mean 'render_scale'\\?$"),
        ((), {"pixelformat": "bgra"}, "'pixelformat'; did you mean 'pixel_format'\\?$"),
        ((), {"radius": 3}, "'radius'; it takes layer, blur, intensity, color, colour, composite, .*, pixel_format$"),
        ((12,), {}, "^render\\(\\) takes only the layer by position, not 12 after it; did you mean blur=12\\?$"),
        (("ff8800",), {}, "not 'ff8800' after it; give it by keyword$"),
        ((LAYER,), {}, "not an array of shape \\(6, 9, 4\\) and dtype uint8 after it"),
        ((), {"color": "red", "colour": "blue"}, "got color and colour, two names of one parameter: give one$"),
        ((), {"layer": LAYER}, "got the layer both by position and as layer=$"),
        ((), {"canvas": 3}, "^canvas takes text, not int$"),
        ((), {"composite": "yes"}, "^composite takes True or False, not 'yes'$"),
        ((), {"color": list(range(1000))}, "not \\[0, 1, 2, .*\\.\\.\\.$"),
    ],
    ids=["misspelt", "a letter short", "capitalised", "part of one", "no underscore", "nothing near",
         "a number by position", "text by position", "a second array", "both names", "the layer twice",
         "a word's type", "composite's type", "a long value"],
)
def test_argument_errors_are_one_line_naming_the_argument(positional, keywords, message):
    large = numpy.zeros((500, 500, 4), numpy.uint8)
    with pytest.raises(TypeError, match=message) as raised:
        glow.render(large, *positional, **keywords)
    assert "\n" not in str(raised.value) and len(str(raised.value)) < 200
    with pytest.raises(TypeError, match="^Effect.render\\(\\) got an unexpected keyword argument 'blurr'"):
        glow.Effect(MODULE).render(LAYER, blurr=3)
    with pytest.raises(TypeError, match="^render\\(\\) missing the layer, an H x W x 4 uint8 array$"):
        glow.render(blur=3)
    with pytest.raises(TypeError, match=r"^Effect.render\(\) is called on an Effect .*, not on an array of shape"):
        glow.Effect.render(large, blur=3)


def test_an_unknown_pixel_format_names_the_three():
    with pytest.raises(ValueError, match="^pixel_format takes rgba, bgra or argb, not 'abgr'$"):
        glow.render(LAYER, pixel_format="abgr")


@pytest.mark.parametrize(
    "shape,render_scale,refused",
    [
        ((4, 4), (1, 2**32 - 1), "render_scale 1/4294967295 is refused for a 4 x 4 layer: its output's width and height"),
        ((16, 16), "1/65536", "render_scale 1/65536 is refused for a 16 x 16 layer"),
        ((1080, 1920), (1, 16), "render_scale 1/16 is refused for a 1920 x 1080 layer: its output's width at"),
        ((4, 4), ((1, 1), (1, 65536)), "render_scale 1/1,1/65536 is refused .* its output's height at full resolution"),
        ((1080, 1920), (1, 15), None),
        ((4, 4), (1, 2), None),
    ],
    ids=["largest denominator", "1/65536", "1080p at 1/16", "one axis", "1080p at 1/15", "half"],
)
def test_render_scales_no_host_would_render_the_layer_at_are_value_errors(shape, render_scale, refused):
    layer = numpy.zeros(shape + (4,), numpy.uint8)
    if refused is None:
        image, _ = glow.render(layer, render_scale=render_scale)
        assert image.shape[1] * render_scale[1] <= 30000
        return
    with pytest.raises(ValueError, match=refused + ".*would pass 30000 pixels"):
        glow.render(layer, render_scale=render_scale)


@pytest.mark.parametrize(
    "path,error,message",
    [
        ("/nonexistent/LLS_Outer_Glow.vlx", FileNotFoundError, "no such file"),
        ("/", IsADirectoryError, "is a folder, not an effect module"),
        (__file__, OSError, "not a loadable module"),
        (PARTIAL_MODULE, OSError, "does not export FilterMain"),
    ],
    ids=["missing", "a folder", "not a library", "a library without the exports"],
)
def test_a_module_that_cannot_be_loaded_is_an_os_error_naming_the_path(path, error, message):
    before = glow.render(LAYER)
    with pytest.raises(error, match=message) as raised:
        glow.load_module(path)
    assert raised.value.filename == path and path in str(raised.value)
    # The module in use stays.
    assert glow.module_path() == MODULE
    numpy.testing.assert_array_equal(glow.render(LAYER)[0], before[0])


def test_set_threads_refuses_counts_outside_its_range():
    for count in (0, -1, 1025):
        with pytest.raises(ValueError, match="1 to 1024"):
            glow.set_threads(count)


@pytest.mark.skipif(UNDER_ASAN, reason="AddressSanitizer's shadow memory does not fit an address-space limit")
def test_a_render_that_cannot_get_its_memory_is_a_memory_error_and_the_next_one_renders():
    # In a child process under an address-space limit that leaves room for small renders only.
    script = textwrap.dedent(
        f"""
        import resource, numpy, lithara_outer_glow as glow
        glow.load_module({MODULE!r})
        small = numpy.full((8, 8, 4), 200, numpy.uint8)
        expected = glow.render(small)[0]
        large = numpy.full((6000, 6000, 4), 200, numpy.uint8)
        with open("/proc/self/statm") as statm:
            mapped = int(statm.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (mapped + (96 << 20), resource.RLIM_INFINITY))
        for keywords in ({{}}, {{"composite": True, "canvas": "layer"}}):
            try:
                glow.render(large, **keywords)
            except MemoryError as error:
                assert "6000 x 6000 layer" in str(error), error
            else:
                raise SystemExit("rendered without the memory")
            assert (glow.render(small)[0] == expected).all()
        print("ok")
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stderr
