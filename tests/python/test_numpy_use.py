# The module as numpy users reach for it: a named result whose origin says which axis is which,
# layers in the pixel orders Pillow, OpenCV and the host keep, Effect objects beside the default
# one, and signatures and a typing stub that say what every argument takes.
import ast
import concurrent.futures
import inspect
import os
import pydoc
import shutil
import subprocess
import sys
import typing

import numpy
import pytest

from conftest import MODULE, make_layer

import lithara_outer_glow as glow

STUB = os.path.join(os.path.dirname(glow.__file__), "lithara_outer_glow.pyi")
# Where each order keeps the RGBA channels: layer[..., ORDERS[name]] is the layer in that order.
ORDERS = {"rgba": [0, 1, 2, 3], "bgra": [2, 1, 0, 3], "argb": [3, 0, 1, 2]}


def test_the_result_is_named_and_still_unpacks_as_before():
    layer = make_layer(7, 11, seed=40)
    result = glow.render(layer, blur=3)
    image, (x, y) = result
    assert (result.origin.x, result.origin.y) == (x, y) == (3, 3)
    assert result.image is image and result.origin == (3, 3)
    assert isinstance(result, glow.Result) and isinstance(result.origin, glow.Origin)
    # origin.x counts columns, origin.y rows: the layer's alpha is the result's there, at Blur 0.
    image, origin = glow.render(layer, blur=0, canvas="even")
    numpy.testing.assert_array_equal(image[origin.y : origin.y + 7, origin.x : origin.x + 11, 3], layer[:, :, 3])


# Every path a render takes: the output as it stands (the layer read in place, packed or strided)
# and the steps after it (composite, canvas, background), at sizes around the vector widths.
@pytest.mark.parametrize(
    "shape,keywords",
    [
        ((1, 1), {"blur": 0}),
        ((9, 17), {"blur": 2.5, "color": (10, 200, 30)}),
        ((33, 5), {"blur": 7, "intensity": 300, "composite": True}),
        ((20, 31), {"blur": 4, "composite": True, "canvas": "even", "background": "#102030"}),
        ((16, 16), {"blur": 3, "canvas": "layer", "color": "orange"}),
    ],
    ids=["1x1", "as it stands", "composite", "even on a background", "layer canvas"],
)
@pytest.mark.parametrize("pixel_format", ["bgra", "argb"])
def test_every_pixel_format_gives_the_rgba_render_in_its_own_order(shape, keywords, pixel_format):
    layer = make_layer(*shape, seed=sum(shape))
    expected, origin = glow.render(layer, **keywords)
    order = ORDERS[pixel_format]
    reordered = numpy.ascontiguousarray(layer[..., order])
    # The same pixels at a pixel stride of 8 bytes, read in place one at a time.
    strided = numpy.zeros(shape + (8,), numpy.uint8)[..., :4]
    strided[...] = reordered
    for given in (reordered, strided, reordered[::-1][::-1]):
        image, got_origin = glow.render(given, pixel_format=pixel_format, **keywords)
        numpy.testing.assert_array_equal(image, expected[..., order])
        assert got_origin == origin


def test_an_opencv_layer_keeps_its_orange():
    layer = numpy.zeros((5, 5, 4), numpy.uint8)
    layer[2, 2] = (0, 0, 0, 255)
    image, _ = glow.render(layer, blur=2, color="ff8800", pixel_format="bgra")
    assert tuple(image[0, 0, :3]) == (0x00, 0x88, 0xFF)


def test_two_effects_render_side_by_side_and_leave_the_default_alone(tmp_path):
    copy = tmp_path / os.path.basename(MODULE)
    shutil.copy(MODULE, copy)
    built, copied = glow.Effect(MODULE), glow.Effect(copy)
    assert (built.path, copied.path) == (MODULE, str(copy))
    assert repr(copied) == f"lithara_outer_glow.Effect({str(copy)!r})"
    layer = make_layer(30, 40, seed=41)
    expected = glow.render(layer, blur=6, composite=True)
    for effect in (built, copied):
        image, origin = effect.render(layer, blur=6, composite=True)
        numpy.testing.assert_array_equal(image, expected.image)
        assert origin == expected.origin
        assert effect.describe()["module"] == effect.path
        assert effect.describe()["parameters"] == glow.describe()["parameters"]
        assert effect.about() == glow.about()
    # From several threads at once, each effect through its own module.
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for image, _ in pool.map(lambda e: e.render(layer, blur=6, composite=True), [built, copied] * 4):
            numpy.testing.assert_array_equal(image, expected.image)
    # The default stays the module load_module named, and loading another keeps each Effect's own.
    assert glow.module_path() == MODULE
    glow.load_module(str(copy))
    assert built.path == MODULE and glow.describe()["module"] == str(copy)
    with pytest.raises(FileNotFoundError, match="no such file"):
        glow.Effect(tmp_path / "missing.vlx")


def test_signatures_name_every_keyword_of_the_table_with_its_default():
    parameters = glow.describe()["parameters"]
    signature = inspect.signature(glow.render)
    names = list(signature.parameters)
    assert names[0] == "layer" and signature.parameters["layer"].kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    # The declared parameters come first, each by its name in lower case, colour beside color.
    assert sorted(names[1:5]) == sorted([p["name"].lower() for p in parameters] + ["colour"])
    assert names.index("colour") == names.index("color") + 1
    assert names[5:] == ["composite", "background", "canvas", "render_scale", "quality", "pixel_format"]
    assert all(p.kind is inspect.Parameter.KEYWORD_ONLY for p in list(signature.parameters.values())[1:])
    assert signature.parameters["pixel_format"].default == "rgba"
    effect_signature = inspect.signature(glow.Effect(MODULE).render)
    assert effect_signature == signature
    # Each with its type, which help() shows too.
    assert signature.parameters["blur"].annotation == float | str | None
    assert signature.parameters["pixel_format"].annotation == typing.Literal["rgba", "bgra", "argb"]
    assert signature.return_annotation is glow.Result
    assert "pixel_format: Literal['rgba', 'bgra', 'argb'] = 'rgba') -> lithara_outer_glow.Result" in pydoc.render_doc(
        glow.render, renderer=pydoc.plaintext)


def test_the_stub_lies_beside_the_module_and_names_what_it_exports():
    with open(STUB, encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    effect = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Effect")
    render = next(n for n in effect.body if isinstance(n, ast.FunctionDef) and n.name == "render")
    arguments = [a.arg for a in render.args.args + render.args.kwonlyargs]
    assert arguments == ["self"] + list(inspect.signature(glow.render).parameters)
    assert ast.unparse(render.returns) == "Result"
    assigned = {n.targets[0].id: ast.unparse(n.value) for n in tree.body if isinstance(n, ast.Assign)}
    # The module's render, describe and about are the default Effect's.
    for name in ("render", "describe", "about"):
        assert assigned[name] == f"_default.{name}"
    assert ast.literal_eval(assigned["__all__"]) == glow.__all__


def test_stubtest_finds_the_stub_true_to_the_module(tmp_path):
    pytest.importorskip("mypy.stubtest", reason="mypy (Debian's mypy) checks the stub against the module")
    env = {**os.environ, "MYPYPATH": os.path.dirname(STUB)}
    allowlist = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stubtest-allowlist.txt")
    done = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--allowlist", allowlist, "lithara_outer_glow"],
                          env=env, capture_output=True, text=True, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
