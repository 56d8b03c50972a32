# render() gives the pixels the outer-glow tool writes for the same layer and options, and places
# the layer where the tool composites it, for a table of settings and layer shapes.
import subprocess

import numpy
import pytest

from conftest import MODULE, TOOL, make_layer

import lithara_outer_glow as glow

# (keywords, the tool's options for the same render)
SETTINGS = [
    ({}, []),
    ({"blur": 0, "intensity": 0}, ["--blur", "0", "--intensity", "0"]),
    ({"blur": 12.5, "intensity": 150}, ["--blur", "12.5", "--intensity", "150"]),
    ({"blur": "3.3", "intensity": "33.3"}, ["--blur", "3.3", "--intensity", "33.3"]),
    ({"blur": 50, "intensity": 600, "color": (255, 136, 0)}, ["--blur", "50", "--intensity", "600", "--color", "ff8800"]),
    ({"blur": 7, "color": "#102030", "composite": True}, ["--blur", "7", "--color", "102030", "--composite"]),
    ({"blur": 9, "intensity": 80, "composite": True, "background": (20, 22, 28)},
     ["--blur", "9", "--intensity", "80", "--composite", "--background", "14161C"]),
    ({"blur": 20, "render_scale": (1, 2)}, ["--blur", "20", "--render-scale", "1/2"]),
    ({"blur": 20, "intensity": 10, "render_scale": ((2, 3), (1, 3)), "composite": True},
     ["--blur", "20", "--intensity", "10", "--render-scale", "2/3,1/3", "--composite"]),
    # Colour text is the tool's own, every form it reads.
    ({"blur": 2, "color": "rgb(10, 20, 30)", "composite": True, "background": "navy"},
     ["--blur", "2", "--color", "rgb(10, 20, 30)", "--composite", "--background", "navy"]),
    ({"blur": 6, "canvas": "layer", "composite": True}, ["--blur", "6", "--canvas", "layer", "--composite"]),
    ({"blur": 6.5, "canvas": "even", "intensity": 50, "background": (1, 2, 3)},
     ["--blur", "6.5", "--canvas", "even", "--intensity", "50", "--background", "010203"]),
    ({"blur": 4, "render_scale": "1000/2000", "quality": "draft"}, ["--blur", "4", "--render-scale", "1000/2000", "--quality", "draft"]),
    # At Blur 0 the layer's top-left is the output's: the padding is the glow's colour before the
    # layer goes over it, as the tool pads.
    ({"blur": 0, "composite": True, "canvas": "even"}, ["--blur", "0", "--composite", "--canvas", "even"]),
]

SHAPES = [(1, 1), (1, 9), (13, 1), (7, 13), (31, 20), (64, 65)]


@pytest.mark.parametrize("keywords,options", SETTINGS, ids=[" ".join(o) or "defaults" for _, o in SETTINGS])
@pytest.mark.parametrize("shape", SHAPES, ids=[f"{h}x{w}" for h, w in SHAPES])
def test_pixels_equal_the_tools_for_every_setting_and_shape(run_tool, keywords, options, shape):
    layer = make_layer(*shape, seed=shape[0] * 100 + shape[1])
    image, place = glow.render(layer, **keywords)
    assert image.dtype == numpy.uint8 and image.flags.c_contiguous
    numpy.testing.assert_array_equal(image, run_tool(layer, options))


@pytest.mark.parametrize("shape", [(1080, 1920), (1500, 977)], ids=["1920x1080", "977x1500"])
def test_large_layers_equal_the_tools(run_tool, shape):
    layer = make_layer(*shape, seed=7)
    image, _ = glow.render(layer, blur=50, intensity=100, composite=True)
    numpy.testing.assert_array_equal(image, run_tool(layer, ["--blur", "50", "--intensity", "100", "--composite"]))


def strided_views(base):
    return {
        "every other row and third pixel": base[::2, ::3],
        "upside down and mirrored": base[::-1, ::-1],
        "a window into a larger array": base[5:-3, 4:-6],
        "channels reversed (BGRA read as RGBA)": base[:, :, ::-1],
        "column-major": numpy.asfortranarray(base),
        "read-only": numpy.frombuffer(base.tobytes(), dtype=numpy.uint8).reshape(base.shape),
    }


@pytest.mark.parametrize("name", list(strided_views(make_layer(4, 4, 0))))
def test_strided_views_render_as_their_packed_copies(run_tool, name):
    view = strided_views(make_layer(41, 57, seed=3))[name]
    image, place = glow.render(view, blur=6, intensity=40, composite=True)
    packed, packed_place = glow.render(numpy.ascontiguousarray(view), blur=6, intensity=40, composite=True)
    numpy.testing.assert_array_equal(image, packed)
    assert place == packed_place
    numpy.testing.assert_array_equal(image, run_tool(view, ["--blur", "6", "--intensity", "40", "--composite"]))


@pytest.mark.parametrize("canvas", ["effect", "layer", "even"])
@pytest.mark.parametrize("blur,scale", [(0, "1/1"), (5, "1/1"), (12.5, "1/1"), (50, "1/1"), (20, "1/2"), (20, "2/3,1/3")])
def test_the_size_and_place_are_the_tools_geometry(blur, scale, canvas):
    layer = make_layer(23, 37, seed=11)
    image, (x, y) = glow.render(layer, blur=blur, render_scale=scale, canvas=canvas)
    printed = subprocess.run([TOOL, "--module", MODULE, "--print-geometry", "37x23", "--blur", str(blur),
                              "--render-scale", scale, "--canvas", canvas], check=True, capture_output=True, text=True)
    assert printed.stdout.strip() == f"{image.shape[1]}x{image.shape[0]}{x:+d}{y:+d}"


@pytest.mark.parametrize("blur,scale", [(0, (1, 1)), (5, (1, 1)), (12.5, (1, 1)), (50, (1, 1)), (20, (1, 2)), (20, ((2, 3), (1, 3)))])
def test_the_layer_lies_at_the_place(blur, scale):
    # An opaque layer covers its glow: composited, the layer's own pixels appear at the place.
    layer = make_layer(23, 37, seed=11)
    layer[:, :, 3] = 255
    alone, place = glow.render(layer, blur=blur, render_scale=scale)
    composited, same_place = glow.render(layer, blur=blur, render_scale=scale, composite=True)
    assert place == same_place
    x, y = place
    height = min(layer.shape[0], alone.shape[0] - y)
    width = min(layer.shape[1], alone.shape[1] - x)
    numpy.testing.assert_array_equal(composited[y : y + height, x : x + width], layer[:height, :width])


def reference_canvas(image, place, layer_shape, canvas):
    """The effect canvas cut to the layer's or padded to even sides, with numpy slicing."""
    x, y = place
    if canvas == "layer":
        height, width = layer_shape
        padded = numpy.zeros((image.shape[0] + 2 * height, image.shape[1] + 2 * width, 4), numpy.uint8)
        padded[..., :3] = image[0, 0, :3]
        padded[height : height + image.shape[0], width : width + image.shape[1]] = image
        return padded[y + height : y + 2 * height, x + width : x + 2 * width], (0, 0)
    height, width = image.shape[0] + image.shape[0] % 2, image.shape[1] + image.shape[1] % 2
    padded = numpy.zeros((height, width, 4), numpy.uint8)
    padded[..., :3] = image[0, 0, :3]
    padded[: image.shape[0], : image.shape[1]] = image
    return padded, place


@pytest.mark.parametrize("canvas", ["layer", "even"])
@pytest.mark.parametrize("shape,blur,scale", [((1, 1), 0, (1, 1)), ((8, 8), 5, (1, 1)), ((9, 14), 12.5, (1, 1)),
                                              ((0, 0), 5, (1, 1)), ((30, 41), 20, ((1, 2), (2, 3)))])
def test_canvases_cut_and_pad_the_effects_output(canvas, shape, blur, scale):
    layer = make_layer(*shape, seed=5) if shape[0] else numpy.zeros((0, 0, 4), numpy.uint8)
    effect, place = glow.render(layer, blur=blur, render_scale=scale, color=(1, 2, 3))
    expected, expected_place = reference_canvas(effect, place, shape, canvas)
    image, image_place = glow.render(layer, blur=blur, render_scale=scale, color=(1, 2, 3), canvas=canvas)
    numpy.testing.assert_array_equal(image, expected)
    assert image_place == expected_place
    if canvas == "even":
        assert image.shape[0] % 2 == 0 and image.shape[1] % 2 == 0
    # Flattened, the padding takes the background.
    composited, at = glow.render(layer, blur=blur, render_scale=scale, canvas=canvas, composite=True, background=(9, 9, 9))
    assert composited.shape == image.shape and at == image_place
    assert (composited[..., 3] == 255).all()
