// The connection-string parser: tokens, quotes and brackets, the driver's
// own keys, and how their values read.
#include <gtest/gtest.h>

#include <string>

#include "driver/dbxvdb.ParamsParser.h"

namespace {

using vdb::TSQLConnectionParamsParser;

// The entries as "kind:value" lines joined by "|".
std::string EntriesOf(const std::string& Text) {
  TSQLConnectionParamsParser P;
  P.SetText(Text);
  std::string Result;
  for (const auto& E : P.Entries()) {
    if (!Result.empty()) Result += "|";
    Result += std::to_string(E.Kind) + ":" + E.Value;
  }
  return Result;
}

TEST(ParamsParserTest, SplitsTokensAndSortsKeysByKind) {
  struct Case {
    const char* Text;
    const char* Entries;
  } Cases[] = {
      {"", "1:"},
      {";;;", "1:"},
      {"ENG=srv1;DBN=sales;TrimBlanks=On;servertype=server;START=dbsrv8",
       "5:On|4:server|1:ENG=srv1;DBN=sales;START=dbsrv8"},
      // Quotes and brackets keep their semicolons and stay in the token.
      {"START='x;y';DBN=a", "1:START='x;y';DBN=a"},
      {"LINKS=tcpip(host=a;port=1);DBN=a", "1:LINKS=tcpip(host=a;port=1);DBN=a"},
      {"A=\"p;q\";B={c;d};C=`e;f`", "1:A=\"p;q\";B={c;d};C=`e;f`"},
      // Brackets do not nest: the first ")" closes, and "j)" is a token
      // without "=" of its own.
      {"L=f(g(h;i);j);K=1", "1:L=f(g(h;i);K=1"},
      // An unterminated part runs to the end of the text.
      {"START='x;TrimBlanks=on", "1:START='x;TrimBlanks=on"},
      {"L=(a;b", "1:L=(a;b"},
      // A quote inside brackets is just a character.
      {"L=(it's;x);TrimBlanks=1", "5:1|1:L=(it's;x)"},
      // Empty items and tokens without "=" are dropped; blanks are trimmed.
      {" ;DBN = a ; junk ;;  TRIMBLANKS = on ;", "5:on|1:DBN = a"},
      // Keys compare without regard to case; a key given twice keeps both lines.
      {"wantRowCounts=0;WANTROWCOUNTS=1;OEMConvert=true;CommitOnDisconnect=off",
       "6:0|6:1|3:true|2:off|1:"},
      // Only the first "=" separates key and value.
      {"trimblanks==on;X=a=b", "5:=on|1:X=a=b"},
  };
  for (const Case& C : Cases) EXPECT_EQ(EntriesOf(C.Text), C.Entries) << C.Text;
}

TEST(ParamsParserTest, ReadsBooleansAndServerTypesByTheirSpellings) {
  struct Case {
    const char* Value;
    bool Boolean;
    vdb::TAsaServerType Type;
  } Cases[] = {
      {"true", true, vdb::stClient},         {"TRUE", true, vdb::stClient},
      {"On", true, vdb::stClient},           {"1", true, vdb::stServer},
      {"yes", false, vdb::stClient},         {"false", false, vdb::stClient},
      {"0", false, vdb::stClient},           {"", false, vdb::stClient},
      {"server", false, vdb::stServer},      {"stServer", false, vdb::stServer},
      {"2", false, vdb::stWorkgroup},        {"WorkGroup", false, vdb::stWorkgroup},
      {"stworkgroup", false, vdb::stWorkgroup}, {"client", false, vdb::stClient},
  };
  for (const Case& C : Cases) {
    TSQLConnectionParamsParser P;
    const std::string V = C.Value;
    P.SetText("TrimBlanks=" + V + ";OEMConvert=" + V + ";CommitOnDisconnect=" + V + ";WantRowCounts=" + V +
              ";ServerType=" + V);
    EXPECT_EQ(P.GetTrimBlanks(!C.Boolean), C.Boolean) << V;
    EXPECT_EQ(P.GetOEMConvert(!C.Boolean), C.Boolean) << V;
    EXPECT_EQ(P.GetCommitOnDisconnect(!C.Boolean), C.Boolean) << V;
    EXPECT_EQ(P.GetWantRowCounts(!C.Boolean), C.Boolean) << V;
    EXPECT_EQ(P.GetServerType(vdb::stServer), C.Type) << V;
  }
}

TEST(ParamsParserTest, AbsentKeysGiveTheDefaultAndTheFirstOfTwoWins) {
  TSQLConnectionParamsParser P;
  P.SetText("DBF=a.db");
  EXPECT_TRUE(P.GetTrimBlanks(true));
  EXPECT_FALSE(P.GetOEMConvert(false));
  EXPECT_EQ(P.GetServerType(vdb::stWorkgroup), vdb::stWorkgroup);
  EXPECT_EQ(P.GetOtherParams("default"), "DBF=a.db");

  P.SetText("TrimBlanks=on;TrimBlanks=off");
  EXPECT_FALSE(P.Parsed());
  EXPECT_TRUE(P.GetTrimBlanks(false));
  EXPECT_TRUE(P.Parsed());
  // After a parse the unrecognised line always exists, so the default never shows.
  EXPECT_EQ(P.GetOtherParams("default"), "");
}

}  // namespace
