/*
 * Parses connection strings into ConnectParams, finds a TCP/IP host and port in the links value,
 * and masks passwords for traces. ParseConnectString walks the text one item at a time: it splits
 * off the key at "=", reads a braced or parenthesised value, then looks the lower-cased key up in
 * kKeys and stores the value in its field. Any malformed item, unknown key or bad yes/no value
 * throws at once through Fail, so a caller never gets a partly filled result. FindNetworkAddress
 * reads only params.links, and MaskPassword works on the raw text without parsing it.
 */
#include "dbsrv/ConnectString.h"

#include "dbsrv/Errors.h"
#include "dbsrv/Text.h"

#include <array>

namespace vdbsrv {

namespace {

// Which ConnectParams field a key fills; keyIgnored entries are accepted and then dropped.
enum Key : uint8_t {
  keyEngine, keyDbf, keyDbn, keyUid, keyPwd, keyStart, keyCon, keyCharSet, keyAutoStop,
  keyAutoStart, keyDebug, keyUnconditional, keyLinks, keyIgnored
};

struct KeyName {
  const char* name;
  Key key;
};

// Long and short forms. The ignored ones are network and client settings an
// in-process server has no use for, accepted so that existing strings work.
constexpr std::array kKeys{
    KeyName{"eng", keyEngine},          KeyName{"enginename", keyEngine},
    KeyName{"servername", keyEngine},   KeyName{"dbf", keyDbf},
    KeyName{"databasefile", keyDbf},    KeyName{"dbn", keyDbn},
    KeyName{"databasename", keyDbn},    KeyName{"uid", keyUid},
    KeyName{"userid", keyUid},          KeyName{"pwd", keyPwd},
    KeyName{"password", keyPwd},        KeyName{"start", keyStart},
    KeyName{"con", keyCon},             KeyName{"connectionname", keyCon},
    KeyName{"cs", keyCharSet},          KeyName{"charset", keyCharSet},
    KeyName{"autostop", keyAutoStop},   KeyName{"astop", keyAutoStop},
    KeyName{"autostart", keyAutoStart}, KeyName{"astart", keyAutoStart},
    KeyName{"debug", keyDebug},         KeyName{"dbg", keyDebug},
    KeyName{"unconditional", keyUnconditional}, KeyName{"unc", keyUnconditional},
    KeyName{"links", keyLinks},         KeyName{"commlinks", keyLinks},
    KeyName{"integrated", keyIgnored},  KeyName{"int", keyIgnored},
    KeyName{"appinfo", keyIgnored},     KeyName{"app", keyIgnored},
    KeyName{"databaseswitches", keyIgnored}, KeyName{"dbs", keyIgnored},
    KeyName{"logfile", keyIgnored},     KeyName{"log", keyIgnored},
    KeyName{"idle", keyIgnored},        KeyName{"livenesstimeout", keyIgnored},
    KeyName{"lto", keyIgnored},         KeyName{"compress", keyIgnored},
    KeyName{"comp", keyIgnored},        KeyName{"encryption", keyIgnored},
    KeyName{"enc", keyIgnored},         KeyName{"dbkey", keyIgnored},
    KeyName{"dbkey", keyIgnored},       KeyName{"language", keyIgnored},
    KeyName{"lang", keyIgnored},        KeyName{"disablemultirowfetch", keyIgnored},
    KeyName{"dmrf", keyIgnored},        KeyName{"dsn", keyIgnored},
    KeyName{"datasourcename", keyIgnored},
};

// Every parse error goes through here, so the message quotes at most the first 64 characters of
// the item.
[[noreturn]] void Fail(std::string_view near) {
  // The whole offending text would not fit any message; the start says enough.
  throw ServerError(errParse, near.substr(0, 64));
}

// An unrecognised switch value leaves target as nullopt and throws, quoting the whole item.
void SetSwitch(std::optional<bool>& target, std::string_view item, std::string_view value) {
  target = ParseSwitch(value);
  if (!target) Fail(item);
}

}  // namespace

// Matching ignores case and surrounding blanks, and also accepts "y" and "n"; for example " ON "
// gives true, and "2" or an empty value gives nullopt.
std::optional<bool> ParseSwitch(std::string_view value) {
  std::string v = LowerCase(Trim(value));
  if (v == "yes" || v == "on" || v == "true" || v == "1" || v == "y") return true;
  if (v == "no" || v == "off" || v == "false" || v == "0" || v == "n") return false;
  return std::nullopt;
}

ConnectParams ParseConnectString(std::string_view text) {
  ConnectParams p;
  // A text that is too long is rejected before any item is read.
  if (text.size() > kMaxConnectStringLength) Fail(text);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t itemStart = pos;
    size_t eq = text.find('=', pos);
    size_t semi = text.find(';', pos);
    // The next ";" comes before the next "=", so the text up to it has no key of its own.
    if (semi != std::string_view::npos && (eq == std::string_view::npos || semi < eq)) {
      // An item without "=": blank items (";;", a trailing ";") are harmless.
      if (!Trim(text.substr(pos, semi - pos)).empty()) Fail(text.substr(pos, semi - pos));
      pos = semi + 1;
      continue;
    }
    // There is no "=" left anywhere, so only blank text may remain after the last item.
    if (eq == std::string_view::npos) {
      if (!Trim(text.substr(pos)).empty()) Fail(text.substr(pos));
      break;
    }
    // Keys are lower-cased so they match the lower-case names in kKeys; " UID =dba" becomes "uid".
    std::string key = LowerCase(Trim(text.substr(pos, eq - pos)));
    pos = eq + 1;
    std::string value;
    size_t valueStart = pos;
    // Blanks are skipped only to find out whether the value opens with "{".
    while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
      ++valueStart;
    if (valueStart < text.size() && text[valueStart] == '{') {
      // A braced value may hold semicolons.
      size_t close = text.find('}', valueStart + 1);
      // A "{" that is never closed is an error quoting the rest of the text from this item on.
      if (close == std::string_view::npos) Fail(text.substr(itemStart));
      // The text between the braces is kept exactly as written, without trimming; "dbf={a;b}
      // ;uid=x" gives the value "a;b".
      value = std::string(text.substr(valueStart + 1, close - valueStart - 1));
      pos = close + 1;
      size_t next = text.find(';', pos);
      // Only blanks may come between "}" and the next ";".
      if (!Trim(text.substr(pos, next == std::string_view::npos ? text.size() - pos : next - pos))
               .empty())
        Fail(text.substr(itemStart));
      pos = next == std::string_view::npos ? text.size() : next + 1;
    } else {
      // A parenthesised part (the options of a link) may hold semicolons.
      size_t end = pos;
      int depth = 0;
      // ";" ends the value only at depth 0, and a ")" with no "(" before it is left as it is;
      // "links=tcpip(host=h;port=5000);uid=dba" keeps "tcpip(host=h;port=5000)" whole.
      for (; end < text.size(); ++end) {
        if (text[end] == '(') ++depth;
        else if (text[end] == ')' && depth > 0) --depth;
        else if (text[end] == ';' && depth == 0) break;
      }
      value = std::string(Trim(text.substr(pos, end - pos)));
      // This may step one past the end of the text; the loop test and the min below both allow for
      // that.
      pos = end + 1;
    }
    // The item quoted in errors runs from the key through its ";" but stops at the end of the
    // text.
    std::string_view item = text.substr(itemStart, std::min(pos, text.size()) - itemStart);
    if (key.empty()) Fail(item);
    const KeyName* found = nullptr;
    // The scan does not stop at the first match, so the last matching entry wins.
    for (const auto& k : kKeys)
      if (key == k.name) found = &k;
    if (!found) Fail(item);
    switch (found->key) {
      case keyEngine: p.engineName = value; break;
      case keyDbf: p.databaseFile = value; break;
      case keyDbn: p.databaseName = value; break;
      case keyUid: p.userId = value; break;
      case keyPwd: p.password = value; p.hasPassword = true; break;
      case keyStart: p.startLine = value; break;
      case keyCon: p.connectionName = value; break;
      case keyCharSet: p.charSet = value; break;
      case keyLinks: p.links = value; break;
      case keyAutoStop: SetSwitch(p.autoStop, item, value); break;
      case keyAutoStart: SetSwitch(p.autoStart, item, value); break;
      case keyDebug: SetSwitch(p.debug, item, value); break;
      case keyUnconditional: SetSwitch(p.unconditional, item, value); break;
      case keyIgnored: break;
    }
  }
  return p;
}

// Only the first link with a tcpip or tcp name and a non-empty host is used. A link without a host
// is skipped, and the search goes on with the next one.
bool FindNetworkAddress(const ConnectParams& params, NetworkAddress& address) {
  // Links are separated by commas; the first TCP/IP link with a host counts.
  std::string_view links = params.links;
  size_t pos = 0;
  while (pos < links.size()) {
    size_t open = links.find('(', pos);
    size_t comma = links.find(',', pos);
    // The name ends at "(" or ",", whichever comes first; a link with no options, such as "shmem",
    // ends at its comma.
    size_t nameEnd = std::min(open, comma);
    std::string name = LowerCase(Trim(links.substr(pos, nameEnd == std::string_view::npos ? links.size() - pos : nameEnd - pos)));
    std::string_view options;
    // A "(" found after the comma belongs to a later link, so it opens no options here.
    if (open != std::string_view::npos && open == nameEnd) {
      size_t close = links.find(')', open);
      // Without a closing ")", the options run to the end of links.
      if (close == std::string_view::npos) close = links.size();
      options = links.substr(open + 1, close - open - 1);
      // The comma is searched for again after ")", so commas inside the options do not split
      // links.
      comma = links.find(',', close);
    }
    pos = comma == std::string_view::npos ? links.size() : comma + 1;
    if (name != "tcpip" && name != "tcp") continue;
    NetworkAddress found;
    size_t at = 0;
    while (at < options.size()) {
      // Inside the options, both ";" and "," separate settings; a setting without "=" is skipped.
      size_t end = options.find_first_of(";,", at);
      if (end == std::string_view::npos) end = options.size();
      std::string_view item = options.substr(at, end - at);
      at = end + 1;
      size_t eq = item.find('=');
      if (eq == std::string_view::npos) continue;
      std::string key = LowerCase(Trim(item.substr(0, eq)));
      std::string value(Trim(item.substr(eq + 1)));
      if (key == "host" || key == "ip") found.host = value;
      else if (key == "port" || key == "serverport") found.port = value;
    }
    if (found.host.empty()) continue;
    address = std::move(found);
    return true;
  }
  return false;
}

// Splits on every ";", including ones inside braces, and copies each item back with its separator.
// Only the value of a pwd or password key is replaced, so "uid=dba;PWD=x" gives "uid=dba;PWD=***".
std::string MaskPassword(std::string_view text) {
  std::string out;
  size_t pos = 0;
  // The "<=" lets a trailing ";" produce a final empty item, so the ";" is kept in the output.
  while (pos <= text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(pos, end - pos);
    size_t eq = item.find('=');
    std::string key = eq == std::string_view::npos ? "" : LowerCase(Trim(item.substr(0, eq)));
    // A separator is written before every item except the first, which is the one at pos 0.
    if (!out.empty() || pos > 0) out.push_back(';');
    if (key == "pwd" || key == "password")
      out.append(item.substr(0, eq + 1)).append("***");
    else
      out.append(item);
    pos = end + 1;
  }
  return out;
}

}  // namespace vdbsrv
