// Python values turned into what the C++ side takes: a keyword's value into its option's text
// (numbers exactly, colours and render scales also as tuples), a layer into its pixels, and a
// result into a numpy array. Wrong types raise TypeError, wrong values ValueError.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "BlockRecycler.h"
#include "MiniHost.h"

namespace pyglow {

// The value as a message shows it: an array by its shape and dtype, anything else by its repr,
// cut short past a few words.
std::string ShortRepr(pybind11::handle value);

// Text such as canvas's and quality's words; any other type is a TypeError naming the keyword.
std::string WordText(pybind11::handle value, const char* keyword);

// A number, or decimal text as the tool takes it, as decimal text: an int as it is written, a
// float as its exact decimal value (which 16.16 then rounds as it would the typed number). None
// is unset.
std::optional<std::string> DecimalText(pybind11::handle value, const char* keyword);

// Colour text as the tool takes it, or an (r, g, b) tuple of whole numbers 0 to 255, as the
// tool's colour text. None is unset.
std::optional<std::string> ColourText(pybind11::handle value, const char* keyword);

// A render scale as the tool's text: "N/D" or "NX/DX,NY/DY" as they are, (N, D) for both axes,
// or ((NX, DX), (NY, DY)).
std::string RenderScaleText(pybind11::handle value);

// A layer as an H x W x 4 uint8 array whose channels are adjacent (a copy where they are not);
// rows and pixels may lie at any strides.
struct LayerArray {
  pybind11::array array;  // holds the memory while the render reads it
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t rowStride = 0;    // bytes, either sign
  ptrdiff_t pixelStride = 0;  // bytes, either sign
};
LayerArray LayerFrom(pybind11::handle layer);

// The layer as the host reads it in place, and its pixels packed into an image (for the steps
// after the render, which take images); neither needs the interpreter lock.
minihost::RgbaView ViewOf(const LayerArray& layer);
void PackLayer(const LayerArray& layer, minihost::RgbaImage* image);

// An H x W x 4 uint8 array that takes over the image's pixel memory, or a block of the host's
// recycler holding height x width packed pixels (given back to it when the array goes).
pybind11::array ArrayTakingOver(minihost::RgbaImage&& image);
pybind11::array ArrayTakingOver(minihost::RecycledBlock&& block, int32_t width, int32_t height);

}  // namespace pyglow
