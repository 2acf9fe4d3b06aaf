// vexaemulator: shows and sets the emulated card's decay model and fault
// switches in the registry, where the card reads them (the model at the
// start of each run, the switches when the card library opens the card).
//
//   vexaemulator show
//   vexaemulator set NAME=VALUE ...        e.g. set CountRate=50000 Seed=7
//   vexaemulator decay TAU[,TAU..] [AMP[,AMP..]]   lifetimes in ns (up to 4)
//   vexaemulator irf                       photons at the response alone
//                                          (both: the card's own light and
//                                          the sample in the world's beam)
//   vexaemulator reset                     every setting back to its default
//   vexaemulator instrument show | set NAME=VALUE... | reset
//                                          the instrument's world (samples,
//                                          lamps, plants), read at its reset
//   vexaemulator controller show | set NAME=VALUE... | reset
//                                          the emulated controller's settings
//                                          and fault switches, read when it
//                                          powers on and at each command

#include "cardlib/emulator/EmulatorSettings.h"
#include "controllerlib/emulator/ControllerSettings.h"
#include "instrument/InstrumentSettings.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa::emu;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: vexaemulator show | set NAME=VALUE... | decay TAU[,TAU..] [AMP[,AMP..]]"
                 " | irf | reset | instrument (show | set NAME=VALUE... | reset)"
                 " | controller (show | set NAME=VALUE... | reset)\n");
    return 2;
}

std::vector<double> numbers(const std::string& list)
{
    std::vector<double> values;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        values.push_back(vexa::instrument::parseSettingNumber(item));
    if (values.empty() || values.size() > 4)
        throw vexa::Exception("Give one to four values: " + list);
    return values;
}

void show(const EmulatorSettings& settings)
{
    std::fputs(settings.table().describe().c_str(), stdout);
}

// show, set or reset one emulator's table of settings (argv[2] on).
int settingsCommand(vexa::instrument::NamedSettings loaded, vexa::instrument::NamedSettings defaults,
                    int argc, char** argv, const char* what)
{
    const std::string command = argc > 2 ? argv[2] : "";
    if (command == "show" && argc == 3) {
    } else if (command == "reset" && argc == 3) {
        loaded.resetRegistry();
        loaded = defaults;
    } else if (command == "set" && argc > 3) {
        vexa::instrument::applyAssignments(loaded, std::vector<std::string>(argv + 3, argv + argc), what);
        loaded.saveToRegistry();
    } else {
        return usage();
    }
    std::fputs(loaded.describe().c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "instrument") {
            using vexa::instrument::InstrumentSettings;
            return settingsCommand(InstrumentSettings::fromRegistry().table(), InstrumentSettings().table(),
                                   argc, argv, "Instrument setting");
        }
        if (command == "controller") {
            using vexa::vorb::ControllerSettings;
            return settingsCommand(ControllerSettings::fromRegistry().table(), ControllerSettings().table(),
                                   argc, argv, "Controller setting");
        }
        EmulatorSettings settings = EmulatorSettings::fromRegistry();
        if (command == "show") {
            show(settings);
            return 0;
        }
        if (command == "reset") {
            settings.table().resetRegistry();
            show(EmulatorSettings());
            return 0;
        }
        if (command == "set" && argc > 2) {
            vexa::instrument::applyAssignments(settings.table(),
                                               std::vector<std::string>(argv + 2, argv + argc),
                                               "Emulator setting");
        } else if ((command == "decay" && (argc == 3 || argc == 4)) || (command == "irf" && argc == 2)) {
            const auto lifetimes = argc > 2 ? numbers(argv[2]) : std::vector<double>();
            const auto amplitudes = argc == 4 ? numbers(argv[3]) : std::vector<double>();
            if (argc == 4 && amplitudes.size() != lifetimes.size())
                throw vexa::Exception("Give one amplitude per lifetime");
            loadDecay(lifetimes, amplitudes);
            show(EmulatorSettings::fromRegistry());
            std::puts("The sample in the instrument's beam takes the same decay at the next run.");
            return 0;
        } else {
            return usage();
        }
        settings.saveToRegistry();
        show(settings);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexaemulator: %s\n", e.what());
        return 1;
    }
}
