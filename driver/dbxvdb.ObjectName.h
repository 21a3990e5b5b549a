// Names of catalog objects as the framework hands them to the driver:
// [owner.]name, each part a plain identifier or a quoted one.
#pragma once

#include <string>

namespace vdb {

struct TSQLObjectNameVDB {
  std::string Owner;  // empty when none was given
  std::string Name;

  // Reads [owner.]name strictly: each part is an identifier (a letter, "_",
  // or a byte above 127, then also digits, "$", "#" and "@") or a quoted
  // identifier ("" inside stands for one "). False for anything else.
  static bool Parse(const std::string& Text, TSQLObjectNameVDB& Result);
  // A catalog lookup's name: parsed strictly when it can be; otherwise the
  // text before the first "." is the owner and the rest the name, taken as
  // they are (the lookup binds them, so any text is safe).
  static TSQLObjectNameVDB Split(const std::string& Text);
  // Part as a quoted identifier.
  static std::string Quote(const std::string& Part);
  // The name as SQL text: "owner"."name", or "name" without owner.
  std::string Quoted() const;
};

}  // namespace vdb
