// vdbform: designs a form file on the command line through the design-time
// editors of the components, and saves it when a command changed it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "asa/VdbAsa.Register.h"
#include "asa/VdbAsaDS.h"
#include "asa/VdbAsaLg.h"
#include "asa/alerts/VdbAlert.h"
#include "asa/design/VdbAsaEd.h"
#include "core/design/VdbPrcEd.h"
#include "core/design/VdbPrmEd.h"
#include "design/FormDesigner.h"
#include "forms/Form.h"
#include "rtl/DataModule.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(vdbform::UsageText().c_str(), stdout);
    return vdbform::kExitOk;
  }
  if (argc < 3) {
    std::fputs(vdbform::UsageText().c_str(), stderr);
    return vdbform::kExitUsage;
  }
  // Every class a form file may hold, and every editor.
  vcl::RegisterDataModuleClass();
  vcl::RegisterFormClass();
  vdb::VdbAsaRegisterClasses();
  vdb::VdbAsaDSRegister();
  vdb::VdbAsaLgRegister();
  vdb::VdbAlert::Register();
  vdb::VdbPrmEd::Register();
  vdb::VdbPrcEd::Register();
  vdb::VdbAsaEd::Register();
  try {
    auto Designer = vcl::TFormDesigner::Open(argv[1]);
    vdbform::RunCommand(*Designer, std::vector<std::string>(argv + 2, argv + argc), stdout);
    if (Designer->IsModified()) Designer->Save();
    return vdbform::kExitOk;
  } catch (const vdbform::TUsageError& E) {
    std::fprintf(stderr, "vdbform: %s (vdbform --help)\n", E.Message.c_str());
    return vdbform::kExitUsage;
  } catch (const std::exception& E) {
    std::fflush(stdout);
    std::fprintf(stderr, "vdbform: %s\n", E.what());
    return vdbform::kExitError;
  }
}
