// The output switches at the prompt: format, header, NULL text, the file
// results go to, and running a file of statements.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "MetaText.h"
#include "Shell.h"

namespace vdbsql {

namespace {

// A file \i runs may run another; a file that runs itself stops here
// instead of exhausting the stack.
constexpr int kMaxIncludeDepth = 16;

}  // namespace

void TShell::MakeWriter() {
  FWriter = CreateResultWriter(FOptions.Format, FOutputFile != nullptr ? FOutputFile : stdout, FOptions.NullText,
                               FOptions.NoHeader);
  // Only the formats for reading on the screen are paged; what goes to a
  // file, a pipe or another program is not.
  const bool ForPeople = FOptions.Format == ofTable || FOptions.Format == ofBox;
  if (FPagerOn && ForPeople && FOutputFile == nullptr && ::isatty(STDOUT_FILENO))
    FWriter->SetOutputChooser([this](size_t Lines, size_t Width) { return ChoosePagedOutput(Lines, Width); });
}

std::FILE* TShell::ChoosePagedOutput(size_t Lines, size_t Width) {
  // A second result of the same statement follows the first into the pager.
  if (FPager.IsOpen()) return FPager.Stream();
  return TPager::Fits(Lines, Width) ? nullptr : FPager.Stream();
}

void TShell::ClosePager() {
  if (!FPager.IsOpen()) return;
  // The writer may still point at the pipe.
  FWriter.reset();
  std::string Error;
  if (!FPager.Close(Error)) ReportError(Error);
  MakeWriter();
}

bool TShell::MetaPager(const std::string& Args) {
  bool On = !FPagerOn;
  if (!Args.empty() && !ParseOnOff(Args, On)) {
    ReportError("usage: \\pager on|off");
    return false;
  }
  FPagerOn = On;
  MakeWriter();
  std::printf("pager is %s\n", On ? "on" : "off");
  return true;
}

void TShell::WriteOutput(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), FOutputFile != nullptr ? FOutputFile : stdout);
}

bool TShell::MetaFormat(const std::string& Args) {
  TOutputFormat Format;
  if (!ParseFormat(Lower(Args), Format)) {
    ReportError("usage: \\format table|csv|tsv|json|markdown|box|line");
    return false;
  }
  FOptions.Format = Format;
  // A NULL text of one's own stays; the default follows the format.
  if (!FOptions.NullGiven) FOptions.NullText = DefaultNullText(Format);
  MakeWriter();
  return true;
}

bool TShell::MetaHeaders(const std::string& Args) {
  bool On = FOptions.NoHeader;
  if (!Args.empty() && !ParseOnOff(Args, On)) {
    ReportError("usage: \\headers on|off");
    return false;
  }
  FOptions.NoHeader = !On;
  MakeWriter();
  return true;
}

bool TShell::MetaNull(const std::string& Args) {
  std::string Text = Args;
  // Quotes keep blanks and allow the empty text.
  if (Text.size() >= 2 && Text.front() == '\'' && Text.back() == '\'') Text = Text.substr(1, Text.size() - 2);
  FOptions.NullGiven = !Args.empty();
  FOptions.NullText = Args.empty() ? DefaultNullText(FOptions.Format) : Text;
  MakeWriter();
  return true;
}

bool TShell::CloseOutputFile() {
  const bool Ok = std::ferror(FOutputFile) == 0;
  const bool Closed = std::fclose(FOutputFile) == 0;
  FOutputFile = nullptr;
  if (!Ok || !Closed) ReportError("writing " + FOutputName + " failed");
  FOutputName.clear();
  return Ok && Closed;
}

bool TShell::MetaOutput(const std::string& Args) {
  std::FILE* File = nullptr;
  if (!Args.empty()) {
    File = std::fopen(Args.c_str(), "w");
    if (File == nullptr) {
      ReportError("cannot open " + Args + ": " + std::strerror(errno));
      return false;
    }
  }
  bool Ok = true;
  if (FOutputFile != nullptr) {
    FWriter.reset();  // it lets go of the file first
    Ok = CloseOutputFile();
  }
  FOutputFile = File;
  FOutputName = Args;
  MakeWriter();
  return Ok;
}

bool TShell::MetaInclude(const std::string& Args) {
  if (Args.empty()) {
    ReportError("usage: \\i FILE");
    return false;
  }
  if (!std::ifstream(Args)) {
    ReportError("cannot open " + Args + ": " + std::strerror(errno));
    return false;
  }
  if (FIncludeDepth >= kMaxIncludeDepth) {
    ReportError("\\i: files run inside one another too deeply (" + std::to_string(kMaxIncludeDepth) + ")");
    return false;
  }
  const std::string Where = FWhere;
  const bool AnyError = FAnyError;
  FAnyError = false;
  ++FIncludeDepth;
  const bool Ok = RunSource({true, Args});
  --FIncludeDepth;
  const bool Failed = FAnyError;
  FAnyError = AnyError || Failed;
  FWhere = Where;
  // An error inside the file fails \i (its message is already out).
  return Ok && !Failed;
}

}  // namespace vdbsql
