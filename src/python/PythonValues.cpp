// Conversions between Python values and the binding's C++ side.
#include "PythonValues.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/HostRecords.h"

namespace py = pybind11;

namespace pyglow {
namespace {

// Turns arguments that arrive from Python into the plain values the C++ side takes, and rendered
// pixels back into numpy arrays. The text converters test the accepted types in turn and end in a
// TypeError when none fits. LayerFrom checks a layer and returns raw pointers and strides together
// with a reference to the array they point into; ViewOf and PackLayer then work from those without
// touching a Python object. Results leave through ArrayTakingOver, which passes their memory to
// numpy with a capsule that frees it.
std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__qualname__")); }


// Python's bool is a subclass of int and would pass the index check, so it is ruled out first.
// Anything else with __index__ counts, numpy integers included.
bool IsWholeNumber(py::handle value) { return !py::isinstance<py::bool_>(value) && PyIndex_Check(value.ptr()); }

// The whole number's decimal digits, any size.
std::string WholeText(py::handle value) {
  // PyNumber_Index returns a new reference, which is stolen here; borrowing it would leak one int
  // per call.
  return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr())));
}

std::string ShapeText(const py::array& array) {
  // Written as Python prints a tuple: (4, 6, 4), (5,) with its trailing comma, and () for no
  // dimensions.
  std::string text = "(";
  for (py::ssize_t d = 0; d < array.ndim(); ++d) {
    text += (d ? ", " : "") + std::to_string(array.shape(d));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

}  // namespace

std::string ShortRepr(py::handle value) {
  constexpr size_t kMostCharacters = 40;
  if (py::isinstance<py::array>(value)) {
    const py::array array = py::reinterpret_borrow<py::array>(value);
    return "an array of shape " + ShapeText(array) + " and dtype " + std::string(py::str(array.dtype()));
  }
  const std::string text = py::repr(value);
  return text.size() <= kMostCharacters ? text : text.substr(0, kMostCharacters - 3) + "...";
}

std::string WordText(py::handle value, const char* keyword) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  throw py::type_error(std::string(keyword) + " takes text, not " + TypeName(value));
}

std::optional<std::string> DecimalText(py::handle value, const char* keyword) {
  if (value.is_none()) return std::nullopt;
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  // Whole numbers must leave before the float conversion below, which would round the large ones:
  // 9007199254740993 would become 9007199254740992.
  if (IsWholeNumber(value)) return WholeText(value);
  const py::object real = py::module_::import("numbers").attr("Real");
  if (!py::isinstance<py::bool_>(value) && py::isinstance(value, real)) {
    // The shortest text that reads back as the float rounds to 16.16 as the float itself does
    // (no 16.16 half-way point can lie between them, being a float of its own). Past 1e16 and
    // below 1e-4 that text has an exponent, which the tool does not read: there the exact decimal
    // value stands instead, so 1e20 stays a number (refused by its range), and nan and inf none.
    const py::object asFloat = py::module_::import("builtins").attr("float")(value);
    // The repr is taken from a builtin float because another Real's may not be bare digits:
    // Fraction(1, 4) prints as that, while its float prints 0.25.
    std::string text = py::repr(asFloat);
    // The n catches both nan and inf, which have no exponent to find.
    if (text.find_first_of("eEn") != std::string::npos) {
      const py::object exact = py::module_::import("decimal").attr("Decimal")(asFloat);
      text = py::str(py::module_::import("builtins").attr("format")(exact, "f"));
    }
    return text;
  }
  throw py::type_error(std::string(keyword) + " takes a number or decimal text, not " + TypeName(value));
}

std::optional<std::string> ColourText(py::handle value, const char* keyword) {
  if (value.is_none()) return std::nullopt;
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    const py::sequence channels = py::reinterpret_borrow<py::sequence>(value);
    bool whole = channels.size() == 3;
    // Every channel's type is settled before any is converted, so a float or bool channel or a
    // wrong length ends in the TypeError below, and only whole numbers out of range give the
    // ValueError.
    for (size_t c = 0; whole && c < channels.size(); ++c) whole = IsWholeNumber(channels[c]);
    if (whole) {
      long rgb[3];
      for (size_t c = 0; c < 3; ++c) {
        const py::int_ channel = py::reinterpret_steal<py::int_>(PyNumber_Index(channels[c].ptr()));
        // Compared as Python ints, before the cast, so that a channel too big for a long is still
        // reported as out of range.
        if (channel < py::int_(0) || channel > py::int_(255)) {
          throw py::value_error(std::string(keyword) + " takes (r, g, b) with each channel 0 to 255, not " +
                                ShortRepr(value));
        }
        rgb[c] = channel.cast<long>();
      }
      // Six hex digits and the terminator fit, each channel being at most 255 by now: (255, 136,
      // 0) gives FF8800.
      char text[8];
      std::snprintf(text, sizeof text, "%02lX%02lX%02lX", rgb[0], rgb[1], rgb[2]);
      return std::string(text);
    }
  }
  throw py::type_error(std::string(keyword) +
                       " takes colour text such as 'ff8800' or an (r, g, b) tuple of whole numbers, not " +
                       ShortRepr(value));
}

std::string RenderScaleText(py::handle value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  const auto fraction = [](py::handle part, std::string* text) {
    if (!py::isinstance<py::tuple>(part) && !py::isinstance<py::list>(part)) return false;
    const py::sequence terms = py::reinterpret_borrow<py::sequence>(part);
    if (terms.size() != 2 || !IsWholeNumber(terms[0]) || !IsWholeNumber(terms[1])) return false;
    *text = WholeText(terms[0]) + "/" + WholeText(terms[1]);
    return true;
  };
  std::string both;
  // The two forms cannot be confused, since a pair of pairs has no whole numbers at its top level:
  // (1, 2) gives 1/2, and ((1, 2), (1, 3)) gives 1/2,1/3.
  if (fraction(value, &both)) return both;
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    const py::sequence axes = py::reinterpret_borrow<py::sequence>(value);
    std::string x;
    std::string y;
    if (axes.size() == 2 && fraction(axes[0], &x) && fraction(axes[1], &y)) return x + "," + y;
  }
  throw py::type_error("render_scale takes (N, D), ((NX, DX), (NY, DY)) or text 'N/D', not " + ShortRepr(value));
}

LayerArray LayerFrom(py::handle layer) {
  py::array array = py::isinstance<py::array>(layer)
                        ? py::reinterpret_borrow<py::array>(layer)
                        : py::reinterpret_borrow<py::array>(py::module_::import("numpy").attr("asarray")(layer));
  const std::string got = "; got shape " + ShapeText(array) + " and dtype " + std::string(py::str(array.dtype()));
  // Unsigned and one byte wide means uint8 alone. A nested list of Python ints becomes a wider
  // type in asarray and is refused here.
  if (array.dtype().kind() != 'u' || array.itemsize() != 1) {
    throw py::type_error("layer must be an H x W x 4 array of uint8 (RGBA)" + got);
  }
  if (array.ndim() != 3 || array.shape(2) != 4) {
    throw py::value_error("layer must be an H x W x 4 array of uint8 (RGBA)" + got);
  }
  if (array.shape(0) > velmora::kMaxBufferSide || array.shape(1) > velmora::kMaxBufferSide) {
    throw py::value_error("layer must be at most " + std::to_string(velmora::kMaxBufferSide) +
                          " pixels on a side, as the host renders no larger" + got);
  }
  // The pixels are read four bytes at a time: channels that are not adjacent are gathered first.
  if (array.strides(2) != 1) {
    array = py::reinterpret_borrow<py::array>(py::module_::import("numpy").attr("ascontiguousarray")(array));
  }
  LayerArray view;
  // Pointer and strides are read only now, because the gathering above may have replaced the
  // array.
  view.data = static_cast<const uint8_t*>(array.data());
  view.height = static_cast<int32_t>(array.shape(0));
  view.width = static_cast<int32_t>(array.shape(1));
  view.rowStride = array.strides(0);
  view.pixelStride = array.strides(1);
  view.array = std::move(array);
  return view;
}

minihost::RgbaView ViewOf(const LayerArray& layer) {
  return {layer.data, layer.width, layer.height, layer.rowStride, layer.pixelStride};
}

void PackLayer(const LayerArray& layer, minihost::RgbaImage* image) {
  const size_t width = static_cast<size_t>(layer.width);
  image->width = layer.width;
  image->height = layer.height;
  image->pixels.resize(minihost::kBytesPerPixel * width * static_cast<size_t>(layer.height));
  uint8_t* to = image->pixels.data();
  for (int32_t y = 0; y < layer.height; ++y) {
    const uint8_t* row = layer.data + y * layer.rowStride;
    // Adjacent pixels allow a whole row per copy; any padding between rows is still skipped, as
    // each row's start comes from rowStride.
    if (layer.pixelStride == static_cast<ptrdiff_t>(minihost::kBytesPerPixel)) {
      std::memcpy(to, row, minihost::kBytesPerPixel * width);
      to += minihost::kBytesPerPixel * width;
      continue;
    }
    for (size_t x = 0; x < width; ++x, to += minihost::kBytesPerPixel) {
      // x is made signed first so that a negative stride steps backwards: at -4, pixel 2 lies 8
      // bytes before the row's start.
      std::memcpy(to, row + static_cast<ptrdiff_t>(x) * layer.pixelStride, minihost::kBytesPerPixel);
    }
  }
}

py::array ArrayTakingOver(minihost::RgbaImage&& image) {
  const std::vector<py::ssize_t> shape{image.height, image.width, static_cast<py::ssize_t>(minihost::kBytesPerPixel)};
  // Without pixels there is no memory to hand over, so numpy allocates an array of the same shape.
  if (image.pixels.empty()) return py::array_t<uint8_t>(shape);
  // Moving the vector to the heap keeps its pixel buffer and lets it outlive this call.
  auto* pixels = new std::vector<uint8_t>(std::move(image.pixels));
  const py::capsule owner(pixels, [](void* memory) { delete static_cast<std::vector<uint8_t>*>(memory); });
  return py::array_t<uint8_t>(shape, pixels->data(), owner);
}

py::array ArrayTakingOver(minihost::RecycledBlock&& block, int32_t width, int32_t height) {
  const std::vector<py::ssize_t> shape{height, width, static_cast<py::ssize_t>(minihost::kBytesPerPixel)};
  auto* pixels = new minihost::RecycledBlock(std::move(block));
  const py::capsule owner(pixels, [](void* memory) { delete static_cast<minihost::RecycledBlock*>(memory); });
  // Passing the owner makes numpy use the memory in place and hold the capsule; without it
  // pybind11 would copy the pixels.
  return py::array_t<uint8_t>(shape, pixels->data(), owner);
}

}  // namespace pyglow
