/*
 * Runs one vdbform command against an opened form designer, finding components by name and acting
 * through the designer's property and component editors. Property commands select the component in
 * the designer first, then ask for the editor by property name alone, so that selection is state
 * shared across the helpers. Output goes to the given stream. Bad arguments raise TUsageError; a
 * missing component, a missing verb or an unsuitable property raises vcl::Exception. Edit and Verb
 * hold a terminal presenter while the editor runs.
 */
#include "Commands.h"

#include <memory>

#include "design/FormDesigner.h"
#include "design/PropertyEditor.h"
#include "forms/Terminal.h"
#include "forms/TerminalPresenter.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace vdbform {

namespace {

vcl::TComponent* ComponentNamed(vcl::TFormDesigner& Designer, const std::string& Name) {
  vcl::TComponent* C = Designer.FindComponent(Name);
  if (C == nullptr) throw vcl::Exception("No component named " + Name);
  return C;
}

// "C.P" as the component and the editor of its property P.
std::unique_ptr<vcl::TPropertyEditor> PropertyNamed(vcl::TFormDesigner& Designer, const std::string& Path) {
  const size_t Dot = Path.find('.');
  // Refuses a missing dot, a leading one (".Caption") or a trailing one ("Button1."). The first
  // dot splits the path, so "A.B.C" means component A and property "B.C".
  if (Dot == std::string::npos || Dot == 0 || Dot + 1 == Path.size())
    throw TUsageError{"expected COMPONENT.PROPERTY, not '" + Path + "'"};
  // The editor is asked for by property name only, so the component must be selected first.
  Designer.Select(ComponentNamed(Designer, Path.substr(0, Dot)));
  return Designer.GetPropertyEditor(Path.substr(Dot + 1));
}

// A verb's caption without its accelerator marks ("&&" is a '&').
std::string VerbText(const std::string& Verb) {
  std::string Result;
  for (size_t i = 0; i < Verb.size(); ++i) {
    // An '&' drops itself and keeps the next character, so "&Open" gives "Open" and "Save && Exit"
    // gives "Save & Exit". A lone trailing '&' is kept.
    if (Verb[i] == '&' && i + 1 < Verb.size()) ++i;
    Result += Verb[i];
  }
  return Result;
}

// Dialogs show on the terminal, when there is one.
std::unique_ptr<vcl::TTerminalPresenter> TerminalPresenter() {
  // Returns null when there is no terminal; callers hold the result either way.
  if (!vcl::TTerminal::Available()) return nullptr;
  return std::make_unique<vcl::TTerminalPresenter>();
}

void Need(const std::vector<std::string>& Args, size_t Count) {
  // Count includes the command name, so "verb C N" needs 3. Args[0] exists because RunCommand
  // rejects an empty list first.
  if (Args.size() != Count) throw TUsageError{"wrong number of arguments for " + Args[0]};
}

void List(vcl::TFormDesigner& Designer, std::FILE* Out) {
  vcl::TComponent* Root = Designer.Root();
  std::fprintf(Out, "%s: %s\n", Root->Name().c_str(), Root->ClassName().c_str());
  // Lists only the components the root owns directly, one level, indented under it.
  for (int32_t i = 0; i < Root->ComponentCount(); ++i)
    std::fprintf(Out, "  %s: %s\n", Root->Components(i)->Name().c_str(), Root->Components(i)->ClassName().c_str());
}

void Props(vcl::TFormDesigner& Designer, const std::string& Name, std::FILE* Out) {
  Designer.Select(ComponentNamed(Designer, Name));
  for (const auto& Editor : Designer.GetPropertyEditors())
    std::fprintf(Out, "%s = %s\n", Editor->GetName().c_str(), Editor->GetValue().c_str());
}

void Values(vcl::TFormDesigner& Designer, const std::string& Path, std::FILE* Out) {
  auto Editor = PropertyNamed(Designer, Path);
  const vcl::TPropertyAttributes Attributes = Editor->GetAttributes();
  // Only editors that offer a value list are accepted.
  if (!Attributes.Contains(vcl::paValueList)) throw vcl::Exception(Path + " has no list of values");
  vcl::TStringList Values;
  // The inspector shows a sorted list in its own order.
  Values.SetSorted(Attributes.Contains(vcl::paSortList));
  // Duplicates are kept, so every value the editor offers is printed, sorted or not.
  Values.SetDuplicates(vcl::dupAccept);
  Editor->GetValues([&](const std::string& S) { Values.Add(S); });
  for (int32_t i = 0; i < Values.Count(); ++i) std::fprintf(Out, "%s\n", Values.Strings(i).c_str());
}

void Set(vcl::TFormDesigner& Designer, const std::string& Assignment) {
  // The first '=' splits the assignment, so the value may hold more of them: "L.Caption=a=b" sets
  // "a=b".
  const size_t Eq = Assignment.find('=');
  if (Eq == std::string::npos) throw TUsageError{"expected COMPONENT.PROPERTY=VALUE, not '" + Assignment + "'"};
  auto Editor = PropertyNamed(Designer, Assignment.substr(0, Eq));
  // Read-only properties are refused before SetValue is tried.
  if (Editor->GetAttributes().Contains(vcl::paReadOnly))
    throw vcl::Exception("Property " + Editor->GetName() + " cannot be set as text");
  Editor->SetValue(Assignment.substr(Eq + 1));
}

void Edit(vcl::TFormDesigner& Designer, const std::string& Path) {
  auto Editor = PropertyNamed(Designer, Path);
  if (!Editor->GetAttributes().Contains(vcl::paDialog)) throw vcl::Exception(Path + " has no dialog");
  // The presenter lives in a local for the whole of Edit() and is destroyed after it returns.
  auto Presenter = TerminalPresenter();
  Editor->Edit();
}

void Verbs(vcl::TFormDesigner& Designer, const std::string& Name, std::FILE* Out) {
  auto Editor = Designer.GetComponentEditor(ComponentNamed(Designer, Name));
  // Verbs are numbered from 0, the same index the verb command accepts.
  for (int32_t i = 0; i < Editor->GetVerbCount(); ++i) std::fprintf(Out, "%d: %s\n", i, VerbText(Editor->GetVerb(i)).c_str());
}

void Verb(vcl::TFormDesigner& Designer, const std::string& Name, const std::string& Index) {
  auto Editor = Designer.GetComponentEditor(ComponentNamed(Designer, Name));
  int64_t N = -1;
  // Non-numbers, negative numbers and indexes at or past the verb count all give the same error.
  // Since N is below a 32-bit count, the cast below cannot truncate.
  if (!vcl::TryStrToInt64(Index, N) || N < 0 || N >= Editor->GetVerbCount())
    throw vcl::Exception(Name + " has no verb " + Index);
  auto Presenter = TerminalPresenter();
  Editor->ExecuteVerb(static_cast<int32_t>(N));
}

}  // namespace

std::string UsageText() {
  return "usage: vdbform FILE COMMAND\n"
         "  list              the components of the form and their classes\n"
         "  props C           the properties of component C with their values\n"
         "  values C.P        the values the editor of property P of C offers\n"
         "  set C.P=VALUE     sets property P of C through its editor\n"
         "  edit C.P          runs the dialog of the editor of property P of C\n"
         "  verbs C           the verbs of C's component editor\n"
         "  verb C N          runs verb N of C's component editor\n"
         "The form file is saved when the command changed the form.\n";
}

void RunCommand(vcl::TFormDesigner& Designer, const std::vector<std::string>& Args, std::FILE* Out) {
  // An empty list is checked before Args[0] is read here and in Need.
  if (Args.empty()) throw TUsageError{"no command given"};
  const std::string& Command = Args[0];
  if (Command == "list") {
    Need(Args, 1);
    List(Designer, Out);
  } else if (Command == "props") {
    Need(Args, 2);
    Props(Designer, Args[1], Out);
  } else if (Command == "values") {
    Need(Args, 2);
    Values(Designer, Args[1], Out);
  } else if (Command == "set") {
    Need(Args, 2);
    Set(Designer, Args[1]);
  } else if (Command == "edit") {
    Need(Args, 2);
    Edit(Designer, Args[1]);
  } else if (Command == "verbs") {
    Need(Args, 2);
    Verbs(Designer, Args[1], Out);
  } else if (Command == "verb") {
    Need(Args, 3);
    Verb(Designer, Args[1], Args[2]);
  } else {
    throw TUsageError{"unknown command '" + Command + "'"};
  }
}

}  // namespace vdbform
