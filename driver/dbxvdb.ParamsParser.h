// Reads the driver's own keys out of a connection string and keeps the
// other entries, in their order, for the client library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asa/VdbAsa.h"

namespace vdb {

class TSQLConnectionParamsParser {
 public:
  // What an entry of the parse result holds.
  enum TEntryKind : uint8_t {
    ekDropped = 0,             // a token without "=" (never stored)
    ekOther = 1,               // the unrecognised tokens, joined by Separator
    ekCommitOnDisconnect = 2,  // the value of "commitondisconnect"
    ekOEMConvert = 3,          // "oemconvert"
    ekServerType = 4,          // "servertype"
    ekTrimBlanks = 5,          // "trimblanks"
    ekWantRowCounts = 6,       // "wantrowcounts"
  };
  struct TEntry {
    std::string Value;
    TEntryKind Kind;
  };

  static constexpr char Separator = ';';

  const std::string& Text() const { return FText; }
  // Stores Value; the next query parses it anew.
  void SetText(const std::string& Value);
  // Splits Text into Entries, once per text.
  void Parse();
  bool Parsed() const { return FParsed; }
  // The parse result: recognised keys in the order met, then one ekOther line.
  const std::vector<TEntry>& Entries();

  // The unrecognised entries joined by Separator (possibly empty).
  std::string GetOtherParams(const std::string& Default);
  // The first value of the key as a Boolean: true exactly for "true", "on"
  // and "1" in any case; Default when the key is absent.
  bool GetCommitOnDisconnect(bool Default);
  bool GetOEMConvert(bool Default);
  bool GetTrimBlanks(bool Default);
  bool GetWantRowCounts(bool Default);
  // "stserver", "server", "1": stServer; "stworkgroup", "workgroup", "2":
  // stWorkgroup; any other text stClient; Default when absent.
  TAsaServerType GetServerType(TAsaServerType Default);

 private:
  // The first entry of Kind, or null.
  const TEntry* Find(TEntryKind Kind);
  bool GetBoolean(TEntryKind Kind, bool Default);

  std::string FText;
  bool FParsed = false;
  std::vector<TEntry> FEntries;
};

}  // namespace vdb
