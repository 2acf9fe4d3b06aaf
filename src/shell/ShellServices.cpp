#include "shell/ShellServices.h"

namespace vexa {

ShellServices& shellServices()
{
    static ShellServices services;
    return services;
}

ShellFlags& shellFlags()
{
    static ShellFlags flags;
    return flags;
}

} // namespace vexa
