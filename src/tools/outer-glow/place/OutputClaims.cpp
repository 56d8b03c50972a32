// Claims by where an output lands: the system's own identities, never the names as written.
#include "place/OutputClaims.h"

#include "place/OutputTarget.h"
#include "platform/PrintableName.h"

namespace outerglow {

// Its result is false in every case, so Claim can return it directly; the second spelling is added
// only when the two outputs are written differently.
bool OutputClaims::Clash(const Claimant& earlier, const std::string& output, const std::string& input,
                         std::string* error) const {
  *error = "inputs '" + PrintableName(earlier.input) + "' and '" + PrintableName(input) +
           "' would both be written to " + PrintableName(earlier.output);
  if (output != earlier.output) *error += " (as " + PrintableName(output) + ")";
  return false;
}

bool OutputClaims::Claim(const std::string& output, const std::string& input, std::string* error) {
  const Claimant* earlier = ClaimOrFindEarlier(output, input);
  return earlier == nullptr || Clash(*earlier, output, input, error);
}

// Looks up both maps before storing anything, so a clash leaves no half-made claim behind. The
// pointer returned stays good while this object lives, as map nodes don't move and no claim is
// erased.
const OutputClaims::Claimant* OutputClaims::ClaimOrFindEarlier(const std::string& output, const std::string& input) {
  if (output == "-") return nullptr;
  const OutputLanding landing = FindOutputLanding(output);
  const Claimant claimant{output, input};
  if (const auto earlier = byPlace_.find(landing.place); earlier != byPlace_.end()) return &earlier->second;
  if (landing.exists) {
    // Catches hard links: if a and b are two names of one file, claiming a stores its place and
    // its file; b then misses by place but is found here, and a's claim is returned.
    if (const auto earlier = byFile_.find(landing.file); earlier != byFile_.end()) return &earlier->second;
    byFile_.emplace(landing.file, claimant);
  }
  byPlace_.emplace(landing.place, claimant);
  return nullptr;
}

}  // namespace outerglow
