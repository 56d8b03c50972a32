// The host's opaque types, which its records and its function tables both name: the
// handle it lends memory through, the effect instance token and the string-table reference.
#pragma once

namespace velmora {

// Memory lent by the host: a pointer to a pointer-sized slot holding the block's address.
using Handle = void**;
// Opaque token naming one effect instance; handed back to most host functions.
using EffectRef = struct EffectInstance*;
// The string-table service's reference; it starts out as the table descriptor's address.
using StringTableRef = void*;

}  // namespace velmora
