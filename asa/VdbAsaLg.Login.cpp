/*
 * Logs a TAsaSession in through the login dialog. Execute may first reopen the session with its
 * stored credentials, then falls back to DoLogin. DoLogin fills a TAsaLoginForm from the session,
 * shows it modally and, on OK, writes the entries back before opening the session. The session
 * link is held by the private TAsaSQL, and the two helpers map the server parameters to the shown
 * start line and back.
 */
#include "asa/VdbAsaLg.Login.h"

#include <memory>

#include "asa/VdbAsa.h"
#include "asa/VdbAsaLg.LoginForm.h"
#include "forms/ComboBox.h"
#include "forms/Edit.h"
#include "forms/OpenDialog.h"
#include "rtl/Application.h"
#include "rtl/ClassRegistry.h"
#include "rtl/FileUtils.h"
#include "rtl/Palette.h"
#include "rtl/StrUtils.h"

namespace vdb {

namespace {

// sizeof kStart - 1 is its length without the terminator, 6.
constexpr char kStart[] = "start=";

// The start line as the dialog shows it: a leading "start=" (any case)
// removed. Anything else is shown as it is, since a "start=" further in
// belongs to other parameters.
std::string StartLineOf(const std::string& ServerParams) {
  const std::string Trimmed = vcl::Trim(ServerParams);
  // Example: "  Start= eng -x " trims to "Start= eng -x", its first six characters lowered match,
  // and "eng -x" is shown.
  if (vcl::LowerCase(Trimmed.substr(0, sizeof kStart - 1)) == kStart)
    return vcl::Trim(Trimmed.substr(sizeof kStart - 1));
  return Trimmed;
}

// The server parameters for a start line the user typed.
std::string ServerParamsOf(const std::string& StartLine) {
  const std::string Trimmed = vcl::Trim(StartLine);
  // An empty line gives empty parameters, which DoLogin turns into stClient.
  if (Trimmed.empty()) return std::string();
  // Text holding "start=" anywhere is kept as typed; otherwise "eng -x" becomes "start=eng -x".
  if (vcl::LowerCase(Trimmed).find(kStart) != std::string::npos) return StartLine;
  return kStart + StartLine;
}

}  // namespace

TAsaLogin::TAsaLogin(vcl::TComponent* AOwner) : vcl::TComponent(AOwner), FSQL(std::make_unique<TAsaSQL>(nullptr)) {
  VdbAsaLgRegister();
  FSQL->SetWantExceptions(false);
}

TAsaLogin::~TAsaLogin() = default;

void TAsaLogin::SetOptions(TAsaLoginOptions Value) {
  // With both set, DoLogin still shows the details but hides the More button.
  if (Value.Contains(loAlwaysDetails)) Value.Exclude(loAllowDetails);
  if (Value != FOptions) FOptions = Value;
}

TAsaSession* TAsaLogin::Session() const { return dynamic_cast<TAsaSession*>(FSQL->GetSessionObject()); }

void TAsaLogin::SetSession(TAsaSession* Value) {
  if (Value != Session()) FSQL->SetSession(Value);
}

bool TAsaLogin::Execute() {
  TAsaSession* S = Session();
  if (S == nullptr) throw EVantorException(VDB_ERR_SESS_NIL, 0);
  // Close then Open, so a session that is already open reconnects with the stored values.
  if (!S->LoginUser().empty() && !S->LoginPassword().empty() && FOptions.Contains(loAutoConnect)) {
    try {
      S->Close();
      S->Open();
      return true;
    } catch (...) {
      // A failed reconnect is reported, not raised, and the dialog is shown instead.
      vcl::Application->HandleException(this);
    }
  }
  return DoLogin();
}

bool TAsaLogin::DoLogin() {
  TAsaSession* S = Session();
  if (S == nullptr) throw EVantorException(VDB_ERR_SESS_NIL, 0);
  const bool Details = FOptions.Contains(loAllowDetails) || FOptions.Contains(loAlwaysDetails);
  auto Form = std::make_unique<TAsaLoginForm>(nullptr);
  Form->edUserID->SetText(S->LoginUser());
  Form->edPassword->SetText(S->LoginPassword());
  // The trimmed values preselect the version, stand in when "(Not listed)" is chosen, and are
  // restored when Open fails.
  const std::string SavedLibraryFile = vcl::Trim(S->LibraryFile());
  const std::string SavedLibraryPath = vcl::Trim(S->LibraryPath());
  std::string ShownStartLine;
  if (Details) {
    Form->SetComboVendorLib(SavedLibraryFile);
    Form->edServerName->SetText(S->LoginEngineName());
    ShownStartLine = StartLineOf(S->ServerParams());
    Form->edStartLine->SetText(ShownStartLine);
    Form->edDatabase->SetText(S->LoginDatabase());
    Form->edConnParams->SetText(S->ClientParams());
    Form->odDatabase->SetFileName(Form->edDatabase->Text());
  }
  Form->SetShowMore(FOptions.Contains(loAlwaysDetails));
  Form->SetVisibleMore(FOptions.Contains(loAllowDetails));
  // Cancel returns before the session is touched, so it stays open or closed as it was.
  if (Form->ShowModal() != vcl::mrOk) return false;

  S->Close();
  S->SetLoginUser(Form->edUserID->Text());
  S->SetLoginPassword(Form->edPassword->Text());
  if (Details) {
    S->SetLibraryFile(Form->GetComboVendorLib(SavedLibraryFile));
    S->SetLoginEngineName(Form->edServerName->Text());
    // A line left as shown keeps the parameters exactly as they were.
    if (Form->edStartLine->Text() != ShownStartLine) S->SetServerParams(ServerParamsOf(Form->edStartLine->Text()));
    // Empty parameters mean stClient; any text means stServer.
    S->SetServerType(S->ServerParams().empty() ? stClient : stServer);
    std::string Database = Form->edDatabase->Text();
    // A relative name would be looked up from the library path the
    // session switches to, which is the database's own directory.
    if (FOptions.Contains(loAutoLibraryPath) && !vcl::Trim(Database).empty())
      Database = vcl::ExpandFileName(Database);
    S->SetLoginDatabase(Database);
    S->SetClientParams(Form->edConnParams->Text());
    // For C:\data\x.db this is C:\data\; a bare file name gives empty and leaves the library path
    // as it is.
    const std::string DatabaseDir = vcl::ExtractFilePath(Database);
    if (FOptions.Contains(loAutoLibraryPath) && !DatabaseDir.empty() && SavedLibraryPath.empty())
      S->SetLibraryPath(DatabaseDir);
  }
  // The dialog is freed before Open, so it is gone while connecting or when Open raises.
  Form.reset();
  try {
    S->Open();
  } catch (...) {
    // Only the library file and path are restored; user, password, database and the other entries
    // stay as typed.
    S->SetLibraryFile(SavedLibraryFile);
    S->SetLibraryPath(SavedLibraryPath);
    throw;
  }
  return true;
}

namespace {

void RegisterAsaLogin() {
  using L = TAsaLogin;
  vcl::RegisterClass(
      "TAsaLogin", [](vcl::TComponent* Owner) -> vcl::TComponent* { return new TAsaLogin(Owner); },
      {
          vcl::SetProperty("Options", {"loAutoConnect", "loAutoLibraryPath", "loAllowDetails", "loAlwaysDetails"},
                           &L::Options, &L::SetOptions,
                           std::optional<TAsaLoginOptions>(TAsaLoginOptions{loAutoLibraryPath, loAllowDetails})),
          vcl::ComponentProperty("Session", &L::Session, &L::SetSession),
      });
  vcl::RegisterComponents("VantorDB", {"TAsaLogin"});
}

const bool AsaLoginRegistered = (VdbAsaLgRegister(), true);

}  // namespace

void VdbAsaLgRegister() {
  // Function-local static: the body runs once however often the constructor calls this, and the
  // base classes are registered first.
  static const bool Registered = (VdbAsaRegisterClasses(), RegisterAsaLogin(), true);
  (void)Registered;
}

}  // namespace vdb
