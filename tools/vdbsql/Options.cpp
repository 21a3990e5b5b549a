/*
 * Turns the command line into a TOptions and supplies the format table and help text. ParseOptions
 * walks argv once: a word that does not start with '-', and every word after "--", becomes the
 * database file. Short options take the next word. Long value options go through TakeValue, which
 * accepts both --name value and --name=value once IsOption has matched the whole name.
 * NamesDatabase then tells from the parsed options whether anything can be connected to.
 * DefaultNullText gives each format's NULL text when --null was absent.
 */
#include "Options.h"

#include <cstring>

namespace vdbsql {

bool ParseFormat(const std::string& Name, TOutputFormat& Format) {
  static const struct {
    const char* Name;
    TOutputFormat Format;
  } kFormats[] = {{"table", ofTable}, {"csv", ofCsv},   {"tsv", ofTsv}, {"json", ofJson},
                    {"markdown", ofMarkdown}, {"box", ofBox}, {"line", ofLine}};
  // Names must match exactly in lower case, so CSV is rejected.
  for (const auto& F : kFormats)
    if (Name == F.Name) {
      Format = F.Format;
      return true;
    }
  return false;
}

std::string DefaultNullText(TOutputFormat Format) {
  // The aligned formats show NULL as the word NULL; csv, tsv, json and markdown print it as empty
  // text.
  return Format == ofTable || Format == ofBox || Format == ofLine ? "NULL" : "";
}

std::string UsageText() {
  return "usage: vdbsql [options] [DATABASE-FILE]\n"
         "\n"
         "Connects to DATABASE-FILE and runs the statements of -c and -f in order, or\n"
         "reads statements interactively. A statement ends with ';' at the end of a\n"
         "line (or on a line of its own); begin ... end bodies are kept whole.\n"
         "\n"
         "Connection:\n"
         "  -u USER             login user (default DBA)\n"
         "  -p PASSWORD         login password (default SQL)\n"
         "  --engine NAME       server (engine) name\n"
         "  --params \"k=v;...\"  extra connection parameters; with\n"
         "                      LINKS=tcpip(host=H;port=P);DBN=NAME a network server\n"
         "                      instead of DATABASE-FILE\n"
         "  --server            start a private server for the database\n"
         "  --create            create DATABASE-FILE first when it does not exist\n"
         "  --library FILE      client library file (default dblib7.dll)\n"
         "  --login             ask for the login (and the connection's details) in a\n"
         "                      dialog on the terminal; DATABASE-FILE and the options\n"
         "                      above fill it in\n"
         "\n"
         "Statements:\n"
         "  -c SQL              run SQL (repeatable); no prompt\n"
         "  -f FILE             run the statements of FILE (repeatable); no prompt\n"
         "  --continue          go on after an error (the exit status is still 1)\n"
         "  --echo              print each statement before running it\n"
         "  --dump              write the database (schema, users, grants, rows) as SQL\n"
         "                      that vdbsql --create NEW.db -f FILE loads back\n"
         "  --browse \"SELECT\"   the result in a full-screen grid to scroll, search and\n"
         "                      edit (\"MASTER ;; DETAIL\" for two); its first screen\n"
         "                      when the output is no terminal\n"
         "\n"
         "Output:\n"
         "  --format FORMAT     table (default on a terminal), csv (default otherwise),\n"
         "                      tsv, json (one object per row), markdown, box\n"
         "                      (Unicode lines) or line (one column = value a line)\n"
         "  --null TEXT         how NULL prints (table, box, line: NULL; csv, tsv,\n"
         "                      markdown: empty)\n"
         "  --no-header         no column names\n"
         "\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "\n"
         "Interactive commands start with a backslash; \\help lists them.\n"
         "Exit status: 0 success, 1 a statement or the connection failed, 2 bad usage.\n";
}

namespace {

// The value of an option given as "--name value" or "--name=value".
bool TakeValue(int argc, char** argv, int& i, const char* Arg, size_t NameLength, std::string& Value,
               std::string& Error) {
  // Arg[NameLength] is the character just after the name, which IsOption has already limited to
  // '=' or the terminator. "--null=" gives an empty value, while "--null" takes the next word even
  // if it starts with '-'.
  if (Arg[NameLength] == '=') {
    Value = Arg + NameLength + 1;
    return true;
  }
  // With no word left, the option is an error rather than an empty value.
  if (i + 1 >= argc) {
    Error = std::string("option ") + Arg + " needs a value";
    return false;
  }
  Value = argv[++i];
  return true;
}

bool IsOption(const char* Arg, const char* Name) {
  size_t N = std::strlen(Name);
  // Matches the name as a whole: --engine matches --engine and --engine=x, but not --engines.
  return std::strncmp(Arg, Name, N) == 0 && (Arg[N] == '\0' || Arg[N] == '=');
}

}  // namespace

bool NamesDatabase(const TOptions& O) {
  // A database file or an engine name is enough. Otherwise --params must contain links= with host=
  // or ip= somewhere after it.
  if (!O.Database.empty() || !O.Engine.empty()) return true;
  std::string Params;
  // Lowercases ASCII capitals only, by adding 32, so LINKS=TCPIP(HOST=h) is found as links=
  // followed by host=.
  for (char C : O.Params) Params.push_back(static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C));
  size_t Links = Params.find("links=");
  return Links != std::string::npos &&
         (Params.find("host=", Links) != std::string::npos || Params.find("ip=", Links) != std::string::npos);
}

bool ParseOptions(int argc, char** argv, TOptions& O, std::string& Error) {
  bool OptionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* A = argv[i];
    std::string Value;
    // A lone '-' is taken as a file name as well, since A[1] is then the terminator.
    if (OptionsEnded || A[0] != '-' || A[1] == '\0') {
      // A second file name is an error, whether it comes before or after "--".
      if (!O.Database.empty()) {
        Error = "more than one database file given";
        return false;
      }
      O.Database = A;
      continue;
    }
    if (std::strcmp(A, "--") == 0) {
      OptionsEnded = true;
    } else if (std::strcmp(A, "-u") == 0 || std::strcmp(A, "-p") == 0 || std::strcmp(A, "-c") == 0 ||
               std::strcmp(A, "-f") == 0) {
      // These options take only the next word: "-uDBA" is not recognized and ends as an unknown
      // option.
      if (i + 1 >= argc) {
        Error = std::string("option ") + A + " needs a value";
        return false;
      }
      Value = argv[++i];
      // The default branch is -f, the only remaining case. -c and -f go into one list, so their
      // order on the command line is kept.
      switch (A[1]) {
        case 'u': O.User = Value; O.UserGiven = true; break;
        case 'p': O.Password = Value; O.PasswordGiven = true; break;
        case 'c': O.Scripts.push_back({false, Value}); break;
        default: O.Scripts.push_back({true, Value}); break;
      }
    } else if (IsOption(A, "--engine")) {
      // 8 is the length of "--engine", so TakeValue looks just past the name. Each call passes its
      // own name's length: 9 for --library, 6 for --null.
      if (!TakeValue(argc, argv, i, A, 8, O.Engine, Error)) return false;
    } else if (IsOption(A, "--params")) {
      if (!TakeValue(argc, argv, i, A, 8, O.Params, Error)) return false;
    } else if (IsOption(A, "--library")) {
      if (!TakeValue(argc, argv, i, A, 9, O.Library, Error)) return false;
    } else if (IsOption(A, "--format")) {
      if (!TakeValue(argc, argv, i, A, 8, Value, Error)) return false;
      // The format is checked as soon as it is read, so an unknown name stops parsing at once.
      if (!ParseFormat(Value, O.Format)) {
        Error = "unknown format '" + Value + "' (table, csv, tsv, json, markdown, box or line)";
        return false;
      }
      // Recorded separately because Format already defaults to ofTable; an explicit --format table
      // would otherwise look the same as no option.
      O.FormatGiven = true;
    } else if (IsOption(A, "--null")) {
      if (!TakeValue(argc, argv, i, A, 6, O.NullText, Error)) return false;
      O.NullGiven = true;
    } else if (IsOption(A, "--browse")) {
      if (!TakeValue(argc, argv, i, A, 8, O.Browse, Error)) return false;
      // An empty query, as in "--browse=" or --browse "", is rejected, unlike an empty --null.
      if (O.Browse.empty()) {
        Error = "option --browse needs a query";
        return false;
      }
    } else if (std::strcmp(A, "--login") == 0) {
      O.Login = true;
    } else if (std::strcmp(A, "--server") == 0) {
      O.Server = true;
    } else if (std::strcmp(A, "--create") == 0) {
      O.Create = true;
    } else if (std::strcmp(A, "--no-header") == 0) {
      O.NoHeader = true;
    } else if (std::strcmp(A, "--continue") == 0) {
      O.Continue = true;
    } else if (std::strcmp(A, "--echo") == 0) {
      O.Echo = true;
    } else if (std::strcmp(A, "--dump") == 0) {
      // Runs as one more command after any -c and -f.
      O.Dump = true;
    } else if (std::strcmp(A, "--help") == 0 || std::strcmp(A, "-h") == 0) {
      // Only sets a flag, and parsing goes on, so a later bad option still makes the call fail.
      O.ShowHelp = true;
    } else if (std::strcmp(A, "--version") == 0) {
      O.ShowVersion = true;
    } else {
      Error = std::string("unknown option ") + A;
      return false;
    }
  }
  return true;
}

}  // namespace vdbsql
