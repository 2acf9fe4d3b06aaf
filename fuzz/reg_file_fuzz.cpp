// .reg text: a text either raises ERegFormatError and changes nothing, or
// imports; what the registry then holds exports to a text that imports
// again to the same export.
#include "FuzzSupport.h"

#include "platform/Registry.h"

using namespace vexa::fuzz;
using vexa::Hive;
using vexa::Registry;

namespace {

void clear(Registry& reg, Hive hive)
{
    for (const std::string& key : reg.subKeys(hive, ""))
        reg.deleteKey(hive, key);
    for (const std::string& name : reg.valueNames(hive, ""))
        reg.deleteValue(hive, "", name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    static Registry reg((scratchFolder() + "/reg").toStdString());
    const std::string before[] = {reg.exportRegText(Hive::CurrentUser, ""),
                                  reg.exportRegText(Hive::LocalMachine, "")};
    try {
        reg.importRegText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vexa::ERegFormatError&) {
        if (reg.exportRegText(Hive::CurrentUser, "") != before[0]
            || reg.exportRegText(Hive::LocalMachine, "") != before[1])
            std::abort(); // a refused file changed the registry
        return 0;
    }
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        const std::string exported = reg.exportRegText(hive, "");
        clear(reg, hive);
        reg.importRegText(exported);
        if (reg.exportRegText(hive, "") != exported)
            std::abort();
        clear(reg, hive);
    }
    return 0;
}
