// TAsaLogin: connects a TAsaSession with what the user types into the login
// dialog, after first trying the credentials the session already holds
// when asked to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Components.h"
#include "rtl/System.h"

namespace vdb {

class TAsaSession;
class TAsaSQL;

enum TAsaLoginOption : uint8_t { loAutoConnect, loAutoLibraryPath, loAllowDetails, loAlwaysDetails };
using TAsaLoginOptions = vcl::Set<TAsaLoginOption>;

class TAsaLogin : public vcl::TComponent {
 public:
  explicit TAsaLogin(vcl::TComponent* AOwner);
  ~TAsaLogin() override;
  std::string ClassName() const override { return "TAsaLogin"; }

  TAsaLoginOptions Options() const { return FOptions; }
  // loAlwaysDetails drops loAllowDetails.
  void SetOptions(TAsaLoginOptions Value);
  // Cleared when the session goes away.
  TAsaSession* Session() const;
  void SetSession(TAsaSession* Value);

  // Raises EVantorException "The session property is not linked to a
  // session" without a session. With loAutoConnect and a stored user and
  // password, reconnects with them first; when that fails, the failure
  // goes to the application's exception handler and the dialog follows.
  // True when the session was connected, false when the dialog was
  // cancelled.
  bool Execute();
  // Shows the dialog filled in from the session and, on OK, writes what was
  // entered to the session and opens it. When opening raises, the library
  // file and path are set back before the exception goes on. Cancel
  // changes nothing and answers false.
  bool DoLogin();

 private:
  std::unique_ptr<TAsaSQL> FSQL;  // holds the session link; the frame clears it
  TAsaLoginOptions FOptions{loAutoLibraryPath, loAllowDetails};
};

// Registers TAsaLogin for form files and on the palette page "VantorDB";
// runs once, at start-up.
void VdbAsaLgRegister();

}  // namespace vdb
