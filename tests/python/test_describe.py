# describe() and about() give what the module declared and wrote, as the tool prints them.
import re
import subprocess

from conftest import MODULE, TOOL

import lithara_outer_glow as glow


def tool_text(option):
    return subprocess.run([TOOL, "--module", MODULE, option], check=True, capture_output=True, text=True).stdout


def test_describe_gives_what_the_tool_prints_as_data():
    description = glow.describe()
    assert description["module"] == MODULE
    printed = tool_text("--describe")
    for effect in description["effects"]:
        assert f"  name:         {effect['name']}\n" in printed
        assert f"  match name:   {effect['match_name']}\n" in printed
        assert f"  category:     {effect['category']}\n" in printed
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


def test_the_declared_defaults_are_what_render_uses_without_keywords():
    layer = __import__("conftest").make_layer(9, 9, seed=9)
    declared = {p["name"]: p["default"] for p in glow.describe()["parameters"]}
    image, _ = glow.render(layer)
    same, _ = glow.render(layer, blur=declared["Blur"], intensity=declared["Intensity"], color=declared["Color"])
    assert (image == same).all()


def test_about_is_the_tools_about_text():
    assert glow.about() + "\n" == tool_text("--about")
