// The string table the module hands to the host's string service at global setup,
// laid out as host/StringTable.h declares it. The table is writable because the
// service owns three words of every entry.
#pragma once

#include "host/StringTable.h"
#include "text/StringIndex.h"

namespace lls {

// The descriptor handed to openStringTable.
velmora::StringTableDescriptor* LocalizedStringTable();

// The part after '=' of the entry for `index`: the text shown when no service answers.
const char* DefaultText(StringIndex index);

}  // namespace lls
