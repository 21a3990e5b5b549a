/*
 * Builds a TDriverLibrary from an entry point, taken from the static registry or, failing that,
 * from the named export of a loaded module, and calls it to get the driver. Each failure throws
 * EDbxError. The module and any driver handed out belong to Result, so its destructor frees them
 * when Load throws.
 */
#include "dbx/DriverLibrary.h"

#include "dbx/DriverRegistry.h"
#include "dbx/EDbxError.h"

namespace dbx {

std::shared_ptr<TDriverLibrary> TDriverLibrary::Load(const std::string& DriverFile, const std::string& ExportName,
                                                     const std::string& VendorLib) {
  // Built with new because the constructor is private, and make_shared cannot reach it.
  std::shared_ptr<TDriverLibrary> Result(new TDriverLibrary());
  TGetDriverFunc Entry = FindStaticDriver(ExportName);
  if (Entry == nullptr) {
    Result->FModule = vcl::LoadLibrary(DriverFile);
    if (Result->FModule == nullptr) {
      const uint32_t Code = vcl::GetLastError();
      std::string Detail = vcl::GetLastLoadError();
      // The loader's own text is preferred; the system message for the error code is used only
      // when that text is empty.
      if (Detail.empty()) Detail = vcl::SysErrorMessage(Code);
      throw EDbxError("Unable to load the driver library " + DriverFile + ": " + Detail, 0);
    }
    Result->FFileName = vcl::GetModuleFileName(Result->FModule);
    Entry = reinterpret_cast<TGetDriverFunc>(vcl::GetProcAddress(Result->FModule, ExportName));
    if (Entry == nullptr)
      throw EDbxError("The driver library " + Result->FFileName + " has no entry point " + ExportName, 0);
  }
  ISQLDriver* Driver = nullptr;
  const SQLResult Code = Entry(VendorLib.c_str(), "", &Driver);
  // The driver is adopted before the result is checked, so a driver returned with a failing code
  // is still released.
  Result->FDriver = TRef<ISQLDriver>::Adopt(Driver);
  if (Code != dbxSuccess || Driver == nullptr)
    throw EDbxError("The driver entry point " + ExportName + " failed with code " + std::to_string(Code),
                    Code);
  return Result;
}

TDriverLibrary::~TDriverLibrary() {
  // The driver's code lives in the module: release it first.
  FDriver.Reset();
  if (FModule != nullptr) vcl::FreeLibrary(FModule);
}

}  // namespace dbx
