/*
 * Validates and stores server options in layers: a connection's own settings in own_ hide
 * PublicOptions values, which are shared under a mutex, and these hide the defaults in kOptions.
 * Set passes the name and value through Checked, which normalises known options by their rule. It
 * then writes one layer and calls Refresh to update the cached values the engine reads. Names are
 * trimmed and lower-cased before every lookup.
 */
#include "dbsrv/Options.h"

#include "dbsrv/Errors.h"
#include "dbsrv/Text.h"

#include <charconv>

namespace vdbsrv {

namespace {

enum OptionRule : uint8_t { orOnOff, orInteger, orChoice, orText };

struct KnownOption {
  const char* name;         // lower case
  const char* defaultValue;
  OptionRule rule;
  // Inclusive bounds; used only by orInteger.
  int low = 0, high = 0;    // orInteger range
  const char* choices = ""; // orChoice: "|"-separated, upper case
};

// The options the server knows. Only the first four change what the engine
// does; the others are kept so that clients can read back what they set.
const KnownOption kOptions[] = {
    {"isolation_level", "0", orInteger, 0, 3},
    {"row_counts", "OFF", orOnOff},
    {"blocking", "ON", orOnOff},
    {"blocking_timeout", "5000", orInteger, 0, 2147483647},
    {"ansi_update_constraints", "CURSORS", orChoice, 0, 0, "OFF|CURSORS|STRICT"},
    {"chained", "ON", orOnOff},
    {"quoted_identifier", "ON", orOnOff},
    {"ansinull", "ON", orOnOff},
    {"auto_commit", "OFF", orOnOff},
    {"close_on_endtrans", "ON", orOnOff},
    {"wait_for_commit", "OFF", orOnOff},
    {"allow_nulls_by_default", "ON", orOnOff},
    {"escape_character", "ON", orOnOff},
    {"on_error", "PROMPT", orChoice, 0, 0, "STOP|PROMPT|CONTINUE|EXIT|NOTIFY_CONTINUE|NOTIFY_STOP|NOTIFY_EXIT"},
    {"date_format", "YYYY-MM-DD", orText},
    {"time_format", "HH:NN:SS.SSS", orText},
    {"timestamp_format", "YYYY-MM-DD HH:NN:SS.SSS", orText},
    {"date_order", "YMD", orChoice, 0, 0, "YMD|DMY|MDY"},
    {"precision", "30", orInteger, 1, 127},
    {"scale", "6", orInteger, 0, 127},
    {"max_cursor_count", "50", orInteger, 0, 2147483647},
    {"max_statement_count", "50", orInteger, 0, 2147483647},
    {"login_mode", "Standard", orText},
    {"default_timestamp_increment", "1", orInteger, 1, 1000000},
    {"truncate_timestamp_values", "OFF", orOnOff},
    {"string_rtruncation", "OFF", orOnOff},
    {"conversion_error", "ON", orOnOff},
    {"divide_by_zero_error", "ON", orOnOff},
};

// Linear search; lowerName must already be lower case, as the table's names are.
const KnownOption* FindKnown(std::string_view lowerName) {
  for (const auto& o : kOptions)
    if (lowerName == o.name) return &o;
  return nullptr;
}

std::string Normalise(const KnownOption& o, std::string_view value) {
  // Input is trimmed for the on/off, integer and choice rules.
  std::string_view v = Trim(value);
  switch (o.rule) {
    case orOnOff: {
      std::string l = LowerCase(v);
      // Any accepted spelling is stored as ON or OFF, so readers compare with those two words
      // only.
      if (l == "on" || l == "yes" || l == "true" || l == "1") return "ON";
      if (l == "off" || l == "no" || l == "false" || l == "0") return "OFF";
      break;
    }
    case orInteger: {
      long long n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // The whole trimmed text must parse and fall in range. "  42 " gives "42", "007" gives "7",
      // and "4x", "" or isolation_level 4 are refused.
      if (ec == std::errc() && p == v.data() + v.size() && !v.empty() && n >= o.low && n <= o.high)
        return std::to_string(n);
      break;
    }
    case orChoice: {
      // Upper-cased so that "cursors" matches the CURSORS choice.
      std::string u(v);
      for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      std::string_view choices = o.choices;
      size_t pos = 0;
      while (pos <= choices.size()) {
        size_t bar = choices.find('|', pos);
        if (bar == std::string_view::npos) bar = choices.size();
        // Each piece between bars is compared with the whole value; the loop also tests the piece
        // after the last bar.
        if (choices.substr(pos, bar - pos) == u) return u;
        pos = bar + 1;
      }
      break;
    }
    case orText:
      // Text options keep the value as given, untrimmed.
      return std::string(value);
  }
  // Every rule that does not return refuses the value with the option's name.
  throw ServerError(errInvalidOptionSetting, o.name);
}

}  // namespace

bool PublicOptions::Get(std::string_view name, std::string& value) const {
  // A PUBLIC setting hides the default; an unknown name with no PUBLIC value answers false.
  std::string key = LowerCase(name);
  {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    if (it != values_.end()) {
      value = it->second;
      return true;
    }
  }
  if (const KnownOption* o = FindKnown(key)) {
    value = o->defaultValue;
    return true;
  }
  return false;
}

void PublicOptions::Set(std::string_view name, std::string value) {
  std::lock_guard lock(mu_);
  // The map's key is lower-cased here too, so Get finds it whatever the caller's case.
  values_[LowerCase(name)] = std::move(value);
}

OptionStore::OptionStore(std::shared_ptr<PublicOptions> publicOptions)
    : public_(std::move(publicOptions)) {
  // own_ is still empty here, so the four cached fields start from the PUBLIC value or the
  // default.
  for (const char* name : {"isolation_level", "row_counts", "blocking", "blocking_timeout"})
    Refresh(name, Get(name));
}

std::string OptionStore::Get(std::string_view name) const {
  std::string key = LowerCase(Trim(name));
  auto it = own_.find(key);
  if (it != own_.end()) return it->second;
  std::string value;
  // The name in the error is cut to 128 bytes.
  if (!public_->Get(key, value)) throw ServerError(errInvalidOption, Trim(name).substr(0, 128));
  return value;
}

std::string OptionStore::Checked(std::string_view name, std::string_view value, bool isPublic,
                                 std::string& key) const {
  key = LowerCase(Trim(name));
  if (key.empty()) throw ServerError(errInvalidOption, name.substr(0, 128));
  // Known options are checked by their rule whether set for the connection or as PUBLIC.
  if (const KnownOption* known = FindKnown(key)) return Normalise(*known, value);
  std::string existing;
  // A connection may set an unknown name only once it exists as PUBLIC; a PUBLIC set defines it,
  // and its value is not checked.
  if (!isPublic && !public_->Get(key, existing)) throw ServerError(errInvalidOption, Trim(name).substr(0, 128));
  return std::string(value);
}

void OptionStore::Set(std::string_view name, std::string_view value, bool isPublic) {
  std::string key;
  std::string stored = Checked(name, value, isPublic, key);
  if (isPublic) {
    public_->Set(key, stored);
    // A PUBLIC change reaches this connection's cache only when no own setting hides it.
    if (own_.count(key) == 0) Refresh(key, stored);
  } else {
    own_[key] = stored;
    Refresh(key, stored);
  }
}

void OptionStore::Refresh(const std::string& key, const std::string& value) {
  // Only the four engine options update a cache; values set through Set are normalised, so these
  // are digits or ON/OFF.
  if (key == "isolation_level") isolationLevel_ = std::stoi(value);
  else if (key == "row_counts") rowCounts_ = value == "ON";
  else if (key == "blocking") blocking_ = value == "ON";
  else if (key == "blocking_timeout") blockingTimeout_ = std::stoi(value);
}

}  // namespace vdbsrv
