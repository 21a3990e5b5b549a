/*
 * Implements the fixture: a trace callback that appends each trace record's text and client value
 * to the log in TTraceLog::Current, SetUp and TearDown that clear Current so that no log outlives
 * its test, and helpers that load the driver and run SQL directly on a client handle.
 */
#include "DriverFixture.h"

#include <cstring>

#include "dbx/Types.h"
#include "rtl/Windows.h"
#include "vdb_esql.h"

namespace drivertest {

TTraceLog* TTraceLog::Current = nullptr;

int32_t TTraceLog::Callback(int32_t CallType, void* CBInfo) {
  // Calls that are not traces, and traces with no log installed, are ignored; 0 is answered either
  // way.
  if (CallType != dbx::cbTrace || Current == nullptr) return 0;
  const auto* Desc = static_cast<const dbx::TSQLTraceDesc*>(CBInfo);
  // The message is a fixed array; strnlen keeps the copy within it even without a terminator.
  Current->Messages.emplace_back(Desc->Message, ::strnlen(Desc->Message, sizeof Desc->Message));
  Current->ClientData.push_back(Desc->ClientData);
  return 0;
}

void DriverTest::SetUp() {
  AsaTest::SetUp();
  TTraceLog::Current = nullptr;
}

void DriverTest::TearDown() {
  TTraceLog::Current = nullptr;
  AsaTest::TearDown();
}

std::shared_ptr<dbx::TDriverLibrary> DriverTest::LoadDriver(const std::string& VendorLib,
                                                            const std::string& DriverFile) {
  return dbx::TDriverLibrary::Load(DriverFile, kExportName, VendorLib);
}

int32_t DriverTest::ExecOnHandle(void* Handle, const std::string& SQL) {
  // The driver's session loaded this file already: the loader hands out
  // the same module.
  vcl::HMODULE Lib = vcl::LoadLibrary("dblib7.dll");
  if (Lib == nullptr) return -1;
  auto* Exec = reinterpret_cast<dbpp_execute_imm_fn>(vcl::GetProcAddress(Lib, "dbpp_execute_imm"));
  // A missing library or entry point gives -1, which no test here takes for success.
  const int32_t Code = Exec != nullptr ? Exec(static_cast<SQLCA*>(Handle), SQL.c_str(), 2) : -1;
  // Releases this call's own reference; the session's load keeps the module in memory.
  vcl::FreeLibrary(Lib);
  return Code;
}

}  // namespace drivertest
