// --describe: the registrations and every declared parameter, one line each, as the tool prints them.
#pragma once

#include <string>
#include <vector>

#include "MiniHost.h"
#include "host/HostRecords.h"

namespace outerglow {

std::string DescribeText(const std::vector<minihost::Registration>& effects,
                         const std::vector<velmora::ParamRecord>& params);

}  // namespace outerglow
