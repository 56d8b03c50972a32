// The host's two function tables, HostCallbacks (at the start of the InputRecord)
// and UtilityTable (at InputRecord.utilities), and the C signatures of the host
// functions that the module calls. Every record, buffer, rectangle and colour is
// passed by pointer; results, indices, progress values and coordinates are signed
// 32-bit. Slots the module never calls are reserved.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostTypes.h"

namespace velmora {

struct InputRecord;
struct ParamRecord;
struct PixelBuffer;
struct HostRect;
struct Pixel;

extern "C" {

// Appends a copy of the record as the next parameter (index -1 means append).
using AddParamFn = int32_t (*)(EffectRef effect, int32_t index, const ParamRecord* param);
// `table` points at a variable holding the table descriptor's address; the service may replace it.
using OpenStringTableFn = int32_t (*)(StringTableRef* table, int32_t version);
using GetStringFn = const char* (*)(StringTableRef table, int32_t index, int32_t reserved1, int32_t reserved2);
using CloseStringTableFn = void (*)(StringTableRef* table);

using CopyFn = int32_t (*)(EffectRef effect, const PixelBuffer* source, PixelBuffer* destination,
                           const HostRect* sourceRect, const HostRect* destinationRect);
// A null colour and a null rectangle clear every pixel of the buffer to transparent black.
using FillFn = int32_t (*)(EffectRef effect, const Pixel* colour, const HostRect* rect, PixelBuffer* destination);
using PixelFn = int32_t (*)(void* context, int32_t x, int32_t y, Pixel* in, Pixel* out);
using IterateFn = int32_t (*)(InputRecord* input, int32_t progressBase, int32_t progressEnd,
                              PixelBuffer* source, const HostRect* area, void* context,
                              PixelFn function, PixelBuffer* destination);
using NewHandleFn = Handle (*)(uint64_t size);
using LockHandleFn = void* (*)(Handle handle);
using DisposeHandleFn = void (*)(Handle handle);
// printf-style; "%ld" reads a signed 32-bit value on every platform.
using FormatTextFn = void (*)(char* destination, const char* format, ...);
using CopyTextFn = void (*)(char* destination, const char* source);

}  // extern "C"

// addParam's index that appends the record as the next parameter.
inline constexpr int32_t kAppendParamIndex = -1;

struct HostCallbacks {
  void* reserved0[2];
  AddParamFn addParam;
  void* reserved24[9];
  OpenStringTableFn openStringTable;
  GetStringFn getString;
  CloseStringTableFn closeStringTable;
  void* reserved120[7];
};
static_assert(offsetof(HostCallbacks, addParam) == 16);
static_assert(offsetof(HostCallbacks, openStringTable) == 96);
static_assert(offsetof(HostCallbacks, getString) == 104);
static_assert(offsetof(HostCallbacks, closeStringTable) == 112);
static_assert(sizeof(HostCallbacks) == 176);

struct UtilityTable {
  void* reserved0[8];
  CopyFn copy;
  FillFn fill;
  void* reserved80[1];
  IterateFn iterate;
  void* reserved96[8];
  NewHandleFn newHandle;
  LockHandleFn lockHandle;
  void* reserved176[1];
  DisposeHandleFn disposeHandle;
  void* reserved192[17];
  FormatTextFn formatText;
  CopyTextFn copyText;
};
static_assert(offsetof(UtilityTable, copy) == 64);
static_assert(offsetof(UtilityTable, fill) == 72);
static_assert(offsetof(UtilityTable, iterate) == 88);
static_assert(offsetof(UtilityTable, newHandle) == 160);
static_assert(offsetof(UtilityTable, lockHandle) == 168);
static_assert(offsetof(UtilityTable, disposeHandle) == 184);
static_assert(offsetof(UtilityTable, formatText) == 328);
static_assert(offsetof(UtilityTable, copyText) == 336);

}  // namespace velmora
