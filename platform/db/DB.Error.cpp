/*
 * Raises EDatabaseError, putting the component's name and ": " before the message when the
 * component has a name.
 */
#include "db/DB.Error.h"

#include "rtl/Components.h"

namespace vcl {

void DatabaseError(const std::string& Msg, const TComponent* Component) {
  if (Component != nullptr && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Msg);
  throw EDatabaseError(Msg);
}

}  // namespace vcl
