# Types of the lithara_outer_glow extension module, for type checkers and editors: installed
# beside it, and as the lithara_outer_glow-stubs package that type checkers find in site-packages.
import os
from typing import Any, Literal, NamedTuple, TypeAlias

import numpy
import numpy.typing

__version__: str
__all__ = ["render", "describe", "about", "load_module", "module_path", "set_threads", "threads", "Effect", "Result", "Origin"]

# A number, or decimal text as the tool takes it ("12.5").
_Decimal: TypeAlias = float | str
# The tool's colour text ("#f80", "ff8800", "rgb(255, 136, 0)", "orange") or (r, g, b), 0 to 255.
_Colour: TypeAlias = str | tuple[int, int, int]
# (N, D), ((NX, DX), (NY, DY)) or the tool's "N/D" text.
_RenderScale: TypeAlias = tuple[int, int] | tuple[tuple[int, int], tuple[int, int]] | str
_Canvas: TypeAlias = Literal["effect", "layer", "even"]
_Quality: TypeAlias = Literal["best", "draft"]
_PixelFormat: TypeAlias = Literal["rgba", "bgra", "argb"]

class Origin(NamedTuple):
    x: int
    y: int

class Result(NamedTuple):
    image: numpy.typing.NDArray[numpy.uint8]
    origin: Origin

def load_module(path: str | os.PathLike[str]) -> str: ...
def module_path() -> str: ...
def set_threads(threads: int) -> None: ...
def threads() -> int: ...

class Effect:
    def __init__(self, path: str | os.PathLike[str] | None = None) -> None: ...
    @property
    def path(self) -> str: ...
    def render(
        self,
        layer: numpy.typing.ArrayLike,
        *,
        blur: _Decimal | None = None,
        intensity: _Decimal | None = None,
        color: _Colour | None = None,
        colour: _Colour | None = None,
        composite: bool = False,
        background: _Colour | None = None,
        canvas: _Canvas = "effect",
        render_scale: _RenderScale = (1, 1),
        quality: _Quality = "best",
        pixel_format: _PixelFormat = "rgba",
    ) -> Result: ...
    def describe(self) -> dict[str, Any]: ...
    def about(self) -> str: ...

# render, describe and about at the module's level are those of a default instance.
_default: Effect
render = _default.render
describe = _default.describe
about = _default.about
