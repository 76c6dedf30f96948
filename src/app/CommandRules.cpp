#include "CommandRules.h"

#include <Ascii.h>

namespace app {

bool sameText(std::u16string_view a, std::u16string_view b) { return receiver::equalsIgnoringCase(a, b); }

} // namespace app
