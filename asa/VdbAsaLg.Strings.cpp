/*
 * Builds the two button captions into a function-local static table on first call.
 */
#include "asa/VdbAsaLg.Strings.h"

namespace vdb {

vcl::TModuleStrings& VdbAsaLgStrings() {
  static vcl::TModuleStrings Strings{
      {SAsaLoginMoreHidden, "More >>"},
      {SAsaLoginMoreShown, "More <<"},
  };
  return Strings;
}

}  // namespace vdb
