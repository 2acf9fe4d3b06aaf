// The lifetimes' bias table: a 2 ns / 8 ns decay (0.7 : 0.3) and its
// response measured on the emulated card at 1e5 and 1e6 counts each, fitted
// by reconvolution as the dialog sets the fit up, over many seeds; and the
// noise-free decay and response. Prints per lifetime and count level the
// mean and the spread of (fitted - true) / reported deviation, the mean
// lifetime, the fits that did not converge and the weight refits the fits
// took. Arguments: number of seeds (default 100), first seed (default 1).
#include "EmulatedDecays.h"

#include <cstdio>
#include <cstdlib>

using namespace vexa::test;

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 100;
    const uint32_t firstSeed = argc > 2 ? uint32_t(std::atoi(argv[2])) : 1u;
    const EmulatedSample sample;
    const std::vector<double> starts{1.5, 6};
    std::vector<uint32_t> table;
    for (int i = 0; i < seeds; ++i)
        table.push_back(firstSeed + uint32_t(i));

    struct Level {
        const char* name;
        double counts;
        bool noiseFree;
    } levels[] = {{"1e5", 1e5, false}, {"1e6", 1e6, false}, {"1e5-noise-free", 1e5, true},
                  {"1e6-noise-free", 1e6, true}};
    for (const Level& level : levels) {
        const BiasRow row = measureBias(sample, level.counts, level.noiseFree,
                                        level.noiseFree ? std::vector<uint32_t>{1} : table, starts);
        std::printf("# %s: %d fits, %d not converged%s\n", level.name, row.fits, row.failed,
                    row.failures.c_str());
        for (size_t k = 0; k < row.meanRatio.size(); ++k) {
            const double truth = sample.lifetimesNs[k];
            std::printf("fit-bias-%s-tau%zu-mean %.3f deviations\n", level.name, k + 1, row.meanRatio[k]);
            if (!level.noiseFree)
                std::printf("fit-bias-%s-tau%zu-spread %.3f deviations\n", level.name, k + 1, row.spreadRatio[k]);
            std::printf("fit-bias-%s-tau%zu-lifetime %.4f ns (true %.1f)\n", level.name, k + 1, row.meanTauNs[k],
                        truth);
        }
        std::printf("fit-bias-%s-failed %d fits\n", level.name, row.failed);
        std::printf("# %s: converged fits by weight refits:", level.name);
        for (size_t i = 0; i < row.byRefits.size(); ++i)
            std::printf(" %zu: %d", i, row.byRefits[i]);
        std::printf("\n");
    }
    return 0;
}
