// Edit distance by the optimal-string-alignment table, and the nearest name within a slip.
#include "glow/NearestName.h"

#include <algorithm>

namespace glow {

size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] holds the edits from a's first i characters to b's first j; row and column 0 are the
  // empty prefixes.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two swapped neighbours cost one edit instead of two replacements: "blru" to "blur" gives
      // 1. The guards on i and j keep the indexes from going below 0.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string NearestName(std::string_view typed, const std::vector<std::string_view>& names) {
  const std::string_view* nearest = nullptr;
  size_t best = 0;
  for (const std::string_view& name : names) {
    const size_t distance = EditDistance(typed, name);
    // Strictly less, so the earlier name wins a tie.
    if (nearest == nullptr || distance < best) {
      nearest = &name;
      best = distance;
    }
  }
  // The length that counts is the typed text's, not the found name's.
  const size_t allowed = typed.size() >= 5 ? 2 : 1;
  if (nearest == nullptr || best > allowed) return "";
  return std::string(*nearest);
}

}  // namespace glow
