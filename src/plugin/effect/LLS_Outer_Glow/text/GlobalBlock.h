// The module's only long-lived state, in a host handle stored in globalData.
#pragma once

#include "host/HostRecords.h"

namespace lls {

struct GlobalBlock {
  velmora::StringTableRef stringTable;  // what the host's openStringTable left in our reference
};
static_assert(sizeof(GlobalBlock) == 8);

// The block behind input.globalData, or null when global setup has not created one.
// The handle is dereferenced twice without locking it: the host keeps the address stable.
inline GlobalBlock* FindGlobalBlock(const velmora::InputRecord& input) {
  if (input.globalData == nullptr) return nullptr;
  return static_cast<GlobalBlock*>(*input.globalData);
}

}  // namespace lls
