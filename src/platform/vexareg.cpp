// vexareg: the registry from the command line, for the tools.
//
//   vexareg has-key <hive> <key>          exit 0 when the key exists, 1 when not
//   vexareg has-value <hive> <key> <name> exit 0 when the value exists, 1 when not
//   vexareg import <file.reg>             applies a .reg file (all or nothing)
//   vexareg import-missing <file.reg>     adds only the keys and values of a .reg
//                                         file that are missing; changes and
//                                         deletes nothing that is there
//   vexareg install <file.reg>            the installation's repair: a hive
//                                         that replaced a damaged database gets
//                                         every line of the file, the other hive
//                                         only its missing keys and values
//   vexareg replaced-damaged              names (a line each) the hives that
//                                         replaced a damaged database and have
//                                         not had the configuration installed
//                                         since: exit 0, or 1 when there is none
//   vexareg export <hive> <key> <file>    writes a key and its subtree as .reg
//
// <hive> is HKEY_CURRENT_USER (HKCU) or HKEY_LOCAL_MACHINE (HKLM). The
// registry is the one the program uses (VEXA_REGISTRY_DIR). Errors go to
// stderr with exit code 2, or 3 when a hive's database is damaged (the
// program sets such a file aside at its next start).

#include "platform/Registry.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>

namespace {

constexpr int kError = 2;
constexpr int kDamaged = 3;

int usage()
{
    std::fputs("usage: vexareg has-key <hive> <key>\n"
               "       vexareg has-value <hive> <key> <name>\n"
               "       vexareg import <file.reg>\n"
               "       vexareg import-missing <file.reg>\n"
               "       vexareg install <file.reg>\n"
               "       vexareg replaced-damaged\n"
               "       vexareg export <hive> <key> <file.reg>\n"
               "<hive>: HKEY_CURRENT_USER (HKCU) or HKEY_LOCAL_MACHINE (HKLM)\n",
               stderr);
    return kError;
}

std::optional<vexa::Hive> hiveOf(const char* name)
{
    if (!strcasecmp(name, "HKEY_CURRENT_USER") || !strcasecmp(name, "HKCU"))
        return vexa::Hive::CurrentUser;
    if (!strcasecmp(name, "HKEY_LOCAL_MACHINE") || !strcasecmp(name, "HKLM"))
        return vexa::Hive::LocalMachine;
    std::fprintf(stderr, "vexareg: unknown hive \"%s\"\n", name);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "has-key" && argc == 4) {
            const auto hive = hiveOf(argv[2]);
            if (!hive)
                return kError;
            return vexa::Registry::instance().keyExists(*hive, argv[3]) ? 0 : 1;
        }
        if (command == "has-value" && argc == 5) {
            const auto hive = hiveOf(argv[2]);
            if (!hive)
                return kError;
            return vexa::Registry::instance().readValue(*hive, argv[3], argv[4]) ? 0 : 1;
        }
        if (command == "replaced-damaged" && argc == 2) {
            bool any = false;
            for (const char* hive : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
                if (vexa::Registry::instance().replacedDamaged(*hiveOf(hive))) {
                    std::printf("%s\n", hive);
                    any = true;
                }
            }
            return any ? 0 : 1;
        }
        if ((command == "import" || command == "import-missing" || command == "install") && argc == 3) {
            try {
                vexa::Registry::instance().importRegFile(argv[2], command == "import" ? vexa::RegImport::Replace
                                                                  : command == "install"
                                                                      ? vexa::RegImport::Install
                                                                      : vexa::RegImport::KeepExisting);
            } catch (const vexa::ERegFormatError& e) {
                std::fprintf(stderr, "vexareg: %s: %s\n", argv[2], e.what());
                return kError;
            }
            return 0;
        }
        if (command == "export" && argc == 5) {
            const auto hive = hiveOf(argv[2]);
            if (!hive)
                return kError;
            vexa::Registry::instance().exportRegFile(argv[4], *hive, argv[3]);
            return 0;
        }
    } catch (const vexa::ERegistryDamaged& e) {
        std::fprintf(stderr, "vexareg: %s\n", e.what());
        return kDamaged;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexareg: %s\n", e.what());
        return kError;
    }
    return usage();
}
