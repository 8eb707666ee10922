// The user's locale, read from the environment through a private locale object.
#include "platform/locale_info.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

std::string ThousandsSeparator()
{
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return {};
    }
    std::string sep;
    if (const char* s = nl_langinfo_l(THOUSEP, loc)) {
        sep = s;
    }
    freelocale(loc);
    if (sep.size() > 4) {
        sep.resize(4);
    }
    return sep;
}

}  // namespace platform
