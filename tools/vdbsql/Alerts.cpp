// \listen, \unlisten and \notify: server alert messages through one
// TAsaAlert on the tool's session. Received messages print while the prompt
// waits for input.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Shell.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Threads.h"

namespace vdbsql {

namespace {

// How long \listen waits for the subscription before it gives up.
constexpr auto kSubscribeLimit = std::chrono::seconds(20);

// The names of a ";"-separated list, blanks around each removed.
std::vector<std::string> SplitNames(const std::string& Text) {
  std::vector<std::string> Names;
  size_t P = 0;
  for (;;) {
    const size_t Semi = Text.find(';', P);
    std::string Name = vcl::Trim(Text.substr(P, Semi == std::string::npos ? std::string::npos : Semi - P));
    if (!Name.empty()) Names.push_back(Name);
    if (Semi == std::string::npos) break;
    P = Semi + 1;
  }
  return Names;
}

bool SameName(const std::string& A, const std::string& B) { return vcl::AnsiSameText(A, B); }

// Reads "NAME 'text' [PARAM]" (the text quoted with '' for a quote, or one
// word); false when it does not have that form.
bool ParseNotify(const std::string& Args, std::string& Name, std::string& Text, int32_t& Param) {
  size_t P = 0;
  const size_t N = Args.size();
  auto SkipBlanks = [&] {
    while (P < N && (Args[P] == ' ' || Args[P] == '\t')) ++P;
  };
  SkipBlanks();
  while (P < N && Args[P] != ' ' && Args[P] != '\t') Name += Args[P++];
  SkipBlanks();
  if (Name.empty() || P >= N) return false;
  if (Args[P] == '\'') {
    for (++P;; ++P) {
      if (P >= N) return false;  // no closing quote
      if (Args[P] == '\'') {
        if (P + 1 < N && Args[P + 1] == '\'') {
          Text += '\'';
          ++P;
          continue;
        }
        ++P;
        break;
      }
      Text += Args[P];
    }
  } else {
    while (P < N && Args[P] != ' ' && Args[P] != '\t') Text += Args[P++];
  }
  SkipBlanks();
  Param = 0;
  if (P < N) {
    const std::string Rest = vcl::Trim(Args.substr(P));
    char* End = nullptr;
    errno = 0;
    const long long Value = std::strtoll(Rest.c_str(), &End, 10);
    if (End == Rest.c_str() || *End != '\0' || errno != 0 || Value < INT32_MIN || Value > INT32_MAX) return false;
    Param = static_cast<int32_t>(Value);
  }
  return true;
}

}  // namespace

vdb::TAsaAlert& TShell::Alert() {
  if (!FAlert) {
    FAlert = std::make_unique<vdb::TAsaAlert>(nullptr);
    FAlert->SetSession(FSession.get());
    FAlert->SetOnReceive([this](vcl::TObject*, const std::string& Name, const std::string& Msg, int32_t Param) {
      const std::string Line = Name + ": " + Msg + " (" + std::to_string(Param) + ")\n";
      if (FInput) {
        FInput->PrintAbove(Line);
      } else {
        std::fputs(Line.c_str(), stdout);
        std::fflush(stdout);
      }
    });
  }
  return *FAlert;
}

bool TShell::Listen() {
  vdb::TAsaAlert& A = Alert();
  A.Stop();
  if (FListening.empty()) {
    std::printf("not listening\n");
    return true;
  }
  std::string Names;
  for (const std::string& Name : FListening) Names += (Names.empty() ? "" : ";") + Name;
  A.SetMessageNames(Names);
  A.Start();
  // Answer only once messages for the names arrive.
  const auto Deadline = std::chrono::steady_clock::now() + kSubscribeLimit;
  while (A.IsWaiting() && !A.Subscribed() && std::chrono::steady_clock::now() < Deadline)
    vcl::CheckSynchronize(10);
  if (!A.Subscribed()) {
    // The worker's own error, if any, went to stderr when it ended.
    A.Stop();
    ReportError("could not listen for " + Names);
    return false;
  }
  std::printf("listening for %s\n", Names.c_str());
  return true;
}

bool TShell::MetaListen(const std::string& Args) {
  const std::vector<std::string> Names = SplitNames(Args);
  if (Names.empty()) {
    ReportError("usage: \\listen NAME[;NAME...]");
    return false;
  }
  for (const std::string& Name : Names) {
    auto Same = [&](const std::string& Known) { return SameName(Known, Name); };
    if (std::none_of(FListening.begin(), FListening.end(), Same)) FListening.push_back(Name);
  }
  return Listen();
}

bool TShell::MetaUnlisten(const std::string& Args) {
  const std::vector<std::string> Names = SplitNames(Args);
  if (Names.empty()) {
    FListening.clear();
  } else {
    for (const std::string& Name : Names) {
      auto Same = [&](const std::string& Known) { return SameName(Known, Name); };
      FListening.erase(std::remove_if(FListening.begin(), FListening.end(), Same), FListening.end());
    }
  }
  return Listen();
}

bool TShell::MetaNotify(const std::string& Args) {
  std::string Name, Text;
  int32_t Param = 0;
  if (!ParseNotify(Args, Name, Text, Param)) {
    ReportError("usage: \\notify NAME 'text' [PARAM]");
    return false;
  }
  Alert().Send(Name, Text, Param);
  return true;
}

}  // namespace vdbsql
