# describe() and about() give what the module declared and wrote, as the tool prints them.
import re
import subprocess

import numpy

from conftest import MODULE, TOOL, make_layer

import lithara_outer_glow as glow


def tool_text(option):
    return subprocess.run([TOOL, "--module", MODULE, option], check=True, capture_output=True, text=True).stdout


def test_describe_gives_what_the_tool_prints_as_data():
    description = glow.describe()
    assert description["module"] == MODULE
    printed = tool_text("--describe")
    for effect in description["effects"]:
        # The tool prints the display names: the default texts after the string table's keys.
        assert f"  name:         {effect['name'].split('=', 1)[-1]}\n" in printed
        assert f"  match name:   {effect['match_name']}\n" in printed
        assert f"  category:     {effect['category'].split('=', 1)[-1]}\n" in printed
        assert f"({effect['kind']:#010X}), interface {effect['interface'][0]}.{effect['interface'][1]}\n".replace("0X", "0x") in printed
    lines = re.findall(r"^  (\d+) (\w+): (.*)$", printed, re.M)
    assert [(int(i), name) for i, name, _ in lines] == [(p["index"], p["name"]) for p in description["parameters"]]
    for (_, _, text), param in zip(lines, description["parameters"]):
        assert text.startswith(param["kind"])
        if param["kind"] == "colour":
            assert f"default {'%02X%02X%02X' % param['default']}" in text
        else:
            places = param["precision"]
            low, high = (f"{v:.{places}f}" for v in param["valid"])
            assert f"valid {low} to {high}" in text and f"default {param['default']:.{places}f}" in text


def other_value(param):
    """A value of `param` as far from its declared default as its range allows."""
    if param["kind"] == "colour":
        return tuple(255 - channel for channel in param["default"])
    low, high = param["valid"]
    return high if param["default"] - low < high - param["default"] else low


def test_the_declared_defaults_are_what_render_uses_without_keywords():
    # Each parameter's keyword is its declared name in lower case; render must take every one: the
    # declared defaults given explicitly change no byte, and another value alone changes the result.
    layer = make_layer(9, 9, seed=9)
    declared = glow.describe()["parameters"]
    assert declared, "the module declares no parameter"
    plain = glow.render(layer)
    explicit = glow.render(layer, **{p["name"].lower(): p["default"] for p in declared})
    numpy.testing.assert_array_equal(explicit[0], plain[0])
    assert explicit[1] == plain[1]
    for param in declared:
        changed = glow.render(layer, **{param["name"].lower(): other_value(param)})
        assert not numpy.array_equal(changed[0], plain[0]), f"{param['name']} at {other_value(param)} renders as its default"


def test_about_is_the_tools_about_text():
    assert glow.about() + "\n" == tool_text("--about")
