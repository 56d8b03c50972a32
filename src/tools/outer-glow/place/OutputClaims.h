// The outputs of a batch claimed by the file each one reaches, so that two results never land in
// one file, whatever names lead there: links, hard links, "..", or (on Windows) another case.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace outerglow {

class OutputClaims {
 public:
  struct Claimant {
    std::string output;
    std::string input;  // what the output holds, for messages
  };

  // Claims the file that writing `output` reaches for `input`. False with a usage message when an
  // earlier output reaches it too; "-" is never claimed.
  bool Claim(const std::string& output, const std::string& input, std::string* error);
  // Claims as Claim does; null once claimed, or the earlier claim on the same file (which stays).
  const Claimant* ClaimOrFindEarlier(const std::string& output, const std::string& input);

 private:
  bool Clash(const Claimant& earlier, const std::string& output, const std::string& input, std::string* error) const;

  std::map<std::string, Claimant> byPlace_;                   // folder identity and name
  std::map<std::pair<uint64_t, uint64_t>, Claimant> byFile_;  // the file already there
};

}  // namespace outerglow
