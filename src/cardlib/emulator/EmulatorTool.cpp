// vexaemulator: shows and sets the emulated card's decay model and fault
// switches in the registry, where the card reads them (the model at the
// start of each run, the switches when the card library opens the card).
//
//   vexaemulator show
//   vexaemulator set NAME=VALUE ...        e.g. set CountRate=50000 Seed=7
//   vexaemulator decay TAU[,TAU..] [AMP[,AMP..]]   lifetimes in ns (up to 4)
//   vexaemulator irf                       photons at the response alone
//   vexaemulator reset                     every setting back to its default

#include "cardlib/emulator/EmulatorSettings.h"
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
                 " | irf | reset\n");
    return 2;
}

double number(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || text.find_first_of("xXnNiI") != std::string::npos)
        throw vexa::Exception("Not a number: " + text);
    return v;
}

std::vector<double> numbers(const std::string& list)
{
    std::vector<double> values;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        values.push_back(number(item));
    if (values.empty() || values.size() > 4)
        throw vexa::Exception("Give one to four values: " + list);
    return values;
}

void show(const EmulatorSettings& settings)
{
    for (int i = 0; i < int(Setting::Count); ++i) {
        const SettingInfo& info = settingInfo(Setting(i));
        std::printf("%-15s %-12g %-4s (%g .. %g)\n", info.name, settings.get(Setting(i)), info.unit,
                    info.min, info.max);
    }
}

void setDecay(EmulatorSettings& settings, const std::vector<double>& lifetimes,
              const std::vector<double>& amplitudes)
{
    for (int i = 0; i < 4; ++i) {
        const double tau = i < int(lifetimes.size()) ? lifetimes[i] : 0.0;
        const double amp = i < int(amplitudes.size()) ? amplitudes[i]
                                                       : (i < int(lifetimes.size()) ? 1.0 : 0.0);
        settings.set(Setting(int(Setting::Lifetime1) + i), tau);
        settings.set(Setting(int(Setting::Amplitude1) + i), amp);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        EmulatorSettings settings = EmulatorSettings::fromRegistry();
        if (command == "show") {
            show(settings);
            return 0;
        }
        if (command == "reset") {
            vexa::Registry::instance().deleteKey(vexa::Hive::LocalMachine, EmulatorKey);
            show(EmulatorSettings());
            return 0;
        }
        if (command == "set" && argc > 2) {
            for (int i = 2; i < argc; ++i) {
                const std::string arg = argv[i];
                const auto eq = arg.find('=');
                const auto setting = settingByName(arg.substr(0, eq));
                if (eq == std::string::npos || !setting)
                    throw vexa::Exception("Unknown setting: " + arg);
                settings.set(*setting, number(arg.substr(eq + 1)));
            }
        } else if (command == "decay" && (argc == 3 || argc == 4)) {
            const auto lifetimes = numbers(argv[2]);
            const auto amplitudes = argc == 4 ? numbers(argv[3]) : std::vector<double>();
            if (argc == 4 && amplitudes.size() != lifetimes.size())
                throw vexa::Exception("Give one amplitude per lifetime");
            setDecay(settings, lifetimes, amplitudes);
        } else if (command == "irf" && argc == 2) {
            setDecay(settings, {}, {});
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
