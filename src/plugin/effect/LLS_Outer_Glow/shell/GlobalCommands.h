// The commands that concern the effect as a whole: About, GlobalSetup, GlobalRelease.
#pragma once

#include <cstdint>

#include "host/HostRecords.h"

namespace lls {

// Formats the localized about text with the version into output.message. Returns 0.
int32_t About(const velmora::InputRecord& input, velmora::OutputRecord& output);

// Opens the string table, creates the GlobalBlock and declares the effect's version and
// flags; on failure leaves no block, shows the initialization message and returns the code.
int32_t GlobalSetup(velmora::InputRecord& input, velmora::OutputRecord& output);

// Closes the string table and frees the GlobalBlock; without a block does nothing. Returns 0.
int32_t GlobalRelease(velmora::InputRecord& input, velmora::OutputRecord& output);

}  // namespace lls
