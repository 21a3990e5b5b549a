// Module-level items of the frame: the cursor-name prefix, the fallbacks
// bound for entry points a library lacks, the application's exception hook,
// the empty parameter value and the class registration.
#pragma once

#include <cstdint>

#include "rtl/System.h"
#include "rtl/Variants.h"

namespace vdb {

// Prefix of the cursor names the concrete statement makes up.
inline constexpr char szVantorLibraryShortName[] = "VDB";

// Fallback for an entry point the loaded library version does not export:
// calling it raises EVantorException with VDB_ERR_LIB_WRONG and code 0.
void VdbDummyProc();
// Fallback for an optional entry point: answers 0 and raises nothing.
int32_t VdbDummyProcNoExcept() noexcept;

// The two fallbacks with the exact signature of an entry-point type, so a
// missing entry point can be bound and called without casting between
// function types: VdbAssignProcAddress(P, Address, VdbDummyEntry<TProc>()).
template <class Proc>
struct TVdbDummyEntry;
template <class R, class... A>
struct TVdbDummyEntry<R (*)(A...)> {
  static R Raise(A...) {
    VdbDummyProc();
    return R();
  }
  static R Quiet(A...) noexcept { return R(); }
};
template <class Proc>
Proc VdbDummyEntry() {
  return &TVdbDummyEntry<Proc>::Raise;
}
template <class Proc>
Proc VdbDummyEntryNoExcept() {
  return &TVdbDummyEntry<Proc>::Quiet;
}

// Calls a notify event when one is assigned.
inline void VdbFire(const vcl::TNotifyEvent& Event, vcl::TObject* Sender) {
  if (Event) Event(Sender);
}

// Hands the exception being handled to the application's exception hook
// with Sender, when an application object is installed; otherwise nothing.
void VdbApplicationHandleException(vcl::TObject* Sender);

// Passed as the only parameter value to say that there are no parameter
// values. Null for the whole life of the program.
extern const vcl::Variant VdbEmptyParam;

// Registers the frame's streamable classes (TVantorSession and its
// published properties) with the form-file class registry; idempotent. A
// concrete session's registration calls it first, since static
// initialisation order between modules is not defined.
void VdbRegisterBaseClasses();

}  // namespace vdb
