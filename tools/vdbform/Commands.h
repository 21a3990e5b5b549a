// The commands of vdbform, each on the designer of one form file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vcl {
class TFormDesigner;
}

namespace vdbform {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

std::string UsageText();

// Runs the command in Args (its name first) on Designer, writing its
// output to Out. Errors raise (vcl::Exception and kin); a command that is
// not known or lacks arguments raises TUsageError.
void RunCommand(vcl::TFormDesigner& Designer, const std::vector<std::string>& Args, std::FILE* Out);

struct TUsageError {
  std::string Message;
};

}  // namespace vdbform
