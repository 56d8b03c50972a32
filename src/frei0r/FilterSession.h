// The effect as the frei0r filter holds it for the whole process: the module found beside the
// filter and opened once, what each frei0r parameter is (the table of names' rows, then the
// filter's own composite) with its explanation written from the module's declarations, or why
// the module could not be opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Frei0rInterface.h"
#include "OpenEffect.h"
#include "glow/ParameterNames.h"

namespace ogfrei0r {

// One frei0r parameter: a row of the table of names, or (names null) the filter's composite.
struct FilterParam {
  const glow::ParameterNames* names = nullptr;
  const velmora::ParamRecord* declared = nullptr;  // the module's declaration of it, if opened
  const char* name = nullptr;                     // its frei0r name
  int type = frei0r::kParamBool;
  std::string explanation;
};

struct FilterSession {
  std::unique_ptr<minihost::OpenedEffect> effect;  // null when the module could not be opened
  std::string failure;                             // why, naming the module or where it was looked for
  std::vector<FilterParam> params;                 // in frei0r's order
};

// The process's session, opened at the first call; never closed, as the process's worker pool,
// whose threads run the module, lives until the process ends.
const FilterSession& TheSession();

// Makes the session from an opened effect, or from why it could not be opened (`effect` null).
FilterSession MakeSession(std::unique_ptr<minihost::OpenedEffect> effect, std::string failure);

}  // namespace ogfrei0r
