// The login dialog on the terminal: --login at start and \connect at the
// prompt. The session's settings fill the dialog in, TAsaLogin writes back
// what was entered and connects.
#include <filesystem>

#include "Shell.h"
#include "asa/VdbAsaLg.h"
#include "core/VdbUtil.h"
#include "forms/Terminal.h"
#include "forms/TerminalPresenter.h"
#include "rtl/StrUtils.h"

namespace vdbsql {

namespace fs = std::filesystem;

namespace {

// Whether Params (k=v;...) names a database file itself, by either name of
// the key.
bool HasDatabaseFile(const std::string& Params) {
  size_t From = 0;
  while (From <= Params.size()) {
    size_t Semi = Params.find(';', From);
    if (Semi == std::string::npos) Semi = Params.size();
    const std::string Pair = Params.substr(From, Semi - From);
    const size_t Eq = Pair.find('=');
    if (Eq != std::string::npos) {
      const std::string Key = vcl::LowerCase(vcl::Trim(Pair.substr(0, Eq)));
      if (Key == "dbf" || Key == "databasefile") return true;
    }
    From = Semi + 1;
  }
  return false;
}

}  // namespace

TLoginOutcome TShell::LoginDialog(const std::string& Database) {
  if (!vcl::TTerminal::Available()) {
    ReportError("vdbsql: the login dialog needs a terminal");
    return loFailed;
  }
  vdb::TAsaSession& S = *FSession;
  const std::string SavedDatabase = S.LoginDatabase();
  const std::string SavedParams = S.ClientParams();
  if (!Database.empty()) {
    // Shown and kept absolute: the connect runs in the library's directory.
    std::error_code Ec;
    const fs::path Absolute = fs::absolute(Database, Ec);
    S.SetLoginDatabase(Ec ? Database : Absolute.lexically_normal().string());
  }
  // The dialog shows the extra parameters only; a client connect gets the
  // database file in its parameters when it is about to run.
  S.SetClientParams(FExtraParams);
  S.SetBeforeConnect([this, &S](vcl::TObject*) {
    FExtraParams = S.ClientParams();
    if (S.ServerType() != vdb::stClient || S.LoginDatabase().empty() || HasDatabaseFile(FExtraParams)) return;
    std::string Params = "dbf=" + S.LoginDatabase();
    vdb::VdbConcateEmptyField(Params, ";", FExtraParams);
    S.SetClientParams(Params);
  });
  struct TUnhook {
    vdb::TAsaSession& S;
    ~TUnhook() { S.SetBeforeConnect(nullptr); }
  } Unhook{S};

  vcl::TTerminalPresenter Presenter;
  vdb::TAsaLogin Login(nullptr);
  Login.SetSession(&S);
  try {
    if (Login.Execute()) return loConnected;
  } catch (const vcl::Exception& E) {
    ReportError(E.Message());
    return loFailed;
  }
  // Cancelled: the session as it was.
  S.SetLoginDatabase(SavedDatabase);
  S.SetClientParams(SavedParams);
  return loCancelled;
}

bool TShell::MetaConnect(const std::string& Args) {
  const TLoginOutcome Outcome = LoginDialog(vcl::Trim(Args));
  // The alert's connection was made from the settings of before.
  if (Outcome == loConnected && !FListening.empty()) return Listen();
  return Outcome != loFailed;
}

bool TShell::ConnectWithDialog() {
  FSession = std::make_unique<vdb::TAsaSession>(nullptr);
  if (!FOptions.Library.empty()) FSession->SetLibraryFile(FOptions.Library);
  // Only what was given on the command line is filled in.
  if (FOptions.UserGiven) FSession->SetLoginUser(FOptions.User);
  if (FOptions.PasswordGiven) FSession->SetLoginPassword(FOptions.Password);
  FSession->SetLoginEngineName(FOptions.Engine);
  FSession->SetServerType(FOptions.Server ? vdb::stServer : vdb::stClient);
  FSession->SetWantRowCounts(false);
  FExtraParams = FOptions.Params;
  InstallEvents();
  switch (LoginDialog(FOptions.Database)) {
    case loConnected: return true;
    case loCancelled: std::fprintf(stderr, "vdbsql: login cancelled\n"); return false;
    default: return false;
  }
}

}  // namespace vdbsql
