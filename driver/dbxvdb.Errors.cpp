#include "driver/dbxvdb.Errors.h"

#include <algorithm>
#include <cstring>

namespace vdb {

void TSQLErrorsVDB::Add(const std::string& Line) noexcept {
  try {
    FLines.push_back(Line);
  } catch (...) {
    // Nothing left to report it with.
  }
}

void TSQLErrorsVDB::Clear() noexcept {
  FLines.clear();
  FMeasured.clear();
  FMeasuredLines = 0;
}

void TSQLErrorsVDB::TakeFrom(TSQLErrorsVDB& Other) noexcept {
  Clear();
  FLines.swap(Other.FLines);
  Other.Clear();
}

void TSQLErrorsVDB::AppendFrom(TSQLErrorsVDB& Other) noexcept {
  try {
    FLines.insert(FLines.end(), Other.FLines.begin(), Other.FLines.end());
  } catch (...) {
    // Nothing left to report them with.
  }
  Other.Clear();
}

int16_t TSQLErrorsVDB::Measure() noexcept {
  FMeasured.clear();
  FMeasuredLines = 0;
  try {
    for (const std::string& Line : FLines) {
      const size_t Needed = Line.size() + 2;
      if (FMeasured.size() + Needed > kMaxTextLength) {
        // The first line alone is too long: it goes out cut rather than
        // blocking every line behind it. Later lines wait for the next read.
        if (FMeasuredLines == 0) {
          FMeasured.assign(Line, 0, kMaxTextLength - 2);
          FMeasured += "\r\n";
          FMeasuredLines = 1;
        }
        break;
      }
      FMeasured += Line;
      FMeasured += "\r\n";
      ++FMeasuredLines;
    }
  } catch (...) {
    FMeasured.clear();
    FMeasuredLines = 0;
  }
  return static_cast<int16_t>(FMeasured.size());
}

void TSQLErrorsVDB::CopyTo(char* Error) noexcept {
  std::memcpy(Error, FMeasured.data(), FMeasured.size());
  Error[FMeasured.size()] = '\0';
  FLines.erase(FLines.begin(), FLines.begin() + static_cast<std::ptrdiff_t>(std::min(FMeasuredLines, FLines.size())));
  FMeasured.clear();
  FMeasuredLines = 0;
}

}  // namespace vdb
