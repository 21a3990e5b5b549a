// The error lines of a driver object and the guard every interface method
// runs its body in: an exception of any kind becomes one line and the
// result dbxDriverError, so nothing escapes into a consumer that loaded the
// library.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "dbx/Types.h"

namespace vdb {

class TSQLErrorsVDB {
 public:
  // Most a 16-bit length can report.
  static constexpr size_t kMaxTextLength = INT16_MAX;

  // Appends one line; under memory exhaustion the line is lost.
  void Add(const std::string& Line) noexcept;

  // Runs Body (which answers a result code); an exception adds its message
  // as a line and answers dbxDriverError.
  template <class F>
  dbx::SQLResult Guard(F&& Body) noexcept {
    try {
      return Body();
    } catch (const std::bad_alloc&) {
      Add("Out of memory");
    } catch (const std::exception& E) {
      Add(E.what());
    } catch (...) {
      Add("Unknown error");
    }
    return dbx::dbxDriverError;
  }

  // getErrorMessageLen: fixes the text getErrorMessage delivers next (the
  // lines so far, each followed by CR LF, as many whole lines as 16 bits
  // can report) and answers its length.
  int16_t Measure() noexcept;
  // getErrorMessage: copies the text fixed by the last Measure with a
  // terminating zero (at most its length plus one bytes) and drops the
  // delivered lines. Without a Measure since the last copy it writes only
  // the terminator.
  void CopyTo(char* Error) noexcept;

  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  // Drops every line.
  void Clear() noexcept;
  // Replaces the lines by Other's, each staying one line; Other keeps none.
  void TakeFrom(TSQLErrorsVDB& Other) noexcept;
  // Appends Other's lines, each staying one line; Other keeps none.
  void AppendFrom(TSQLErrorsVDB& Other) noexcept;

  // getErrorMessage of a driver object: 9 for a null buffer.
  dbx::SQLResult GetMessage(char* Error) noexcept {
    if (Error == nullptr) return dbx::dbxInvalidParam;
    CopyTo(Error);
    return dbx::dbxSuccess;
  }
  // getErrorMessageLen of a driver object: Trace("VDB - Error"), then Measure.
  template <class F>
  dbx::SQLResult GetMessageLen(int16_t& ErrorLen, F&& Trace) noexcept {
    ErrorLen = 0;
    return Guard([&] {
      Trace("VDB - Error");
      ErrorLen = Measure();
      return dbx::dbxSuccess;
    });
  }

 private:
  std::vector<std::string> FLines;
  std::string FMeasured;       // text fixed by Measure
  size_t FMeasuredLines = 0;   // lines of FLines it covers
};

}  // namespace vdb
