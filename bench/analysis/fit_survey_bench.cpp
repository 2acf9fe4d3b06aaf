// The fit survey on decays drawn from the physical model (a Gaussian
// response convolved with exponentials in closed form, integrated over each
// channel, Poisson noise; the response measured with its own noise), one to
// three exponentials, starts within a factor 3 of the truth, the shift
// fitted and held, each fitted by the workflow as the reconvolution dialog
// sets it up and, in the same run, by a scipy Poisson maximum-likelihood
// reference from the same starts.
//
// A fit succeeds when it is reported converged with a reduced chi-square
// (by the model's variances) within the statistically acceptable
// 1 + 6 sqrt(2 / dof). Prints both success rates and the library's fits
// reported converged with a chi-square above 2. Arguments: number of cases
// (default 100), first seed (default 1).
#include "PhysicalDecays.h"

#include "analysis/ExponentialFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr int kChannels = 1024;

struct Case {
    int id = 0;
    std::vector<DecayShare> shares;
    double shift = 0; // channels from the response to the decay
    ShiftMode mode = ShiftMode::Fitted;
    std::vector<float> decay, response;
    float responseBackground = 0;
    std::vector<double> starts;
};

double logUniform(std::mt19937& g, double lo, double hi)
{
    return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(g));
}

Case makeCase(int id, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Case c;
    c.id = id;
    const int noexp = 1 + int(unit(g) * 3.0);
    double tau = logUniform(g, 4.0, 30.0);
    double total = 0;
    for (int k = 0; k < noexp; ++k) {
        c.shares.push_back({0.2 + 0.8 * unit(g), tau});
        total += c.shares.back().share;
        tau *= logUniform(g, 2.5, 5.0);
    }
    for (DecayShare& s : c.shares)
        s.share /= total;
    for (const DecayShare& s : c.shares)
        c.starts.push_back(s.tauCh * std::pow(3.0, -1.0 + 2.0 * unit(g)));
    const double counts = logUniform(g, 1e5, 1e6);
    const double sigma = 1.5 + 3.0 * unit(g);
    c.shift = -2.0 + 4.0 * unit(g);
    c.mode = id % 2 == 0 ? ShiftMode::Fitted : ShiftMode::Held;
    const double centre = 80;
    c.response = poissonCounts(binnedResponse(kChannels, 2e5, 2, {{1.0, centre, sigma}}), seed * 2 + 1);
    c.decay = poissonCounts(binnedDecay(kChannels, counts, counts * 1e-5, c.shares, {{1.0, centre + c.shift, sigma}}),
                            seed * 2);
    c.responseBackground = estimateResponseBackground(c.response, 0, kChannels - 1);
    return c;
}

double acceptable(int dof)
{
    return 1.0 + 6.0 * std::sqrt(2.0 / dof);
}

void writeCase(std::ostream& out, const Case& c, int lo, int hi)
{
    out << "case " << c.id << ' ' << c.shares.size() << ' ' << (c.mode == ShiftMode::Fitted ? 1 : 2) << ' '
        << (c.mode == ShiftMode::Held ? c.shift : 0.0) << ' ' << lo << ' ' << hi << ' ' << c.responseBackground
        << '\n';
    for (float v : c.decay)
        out << v << ' ';
    out << '\n';
    for (float v : c.response)
        out << v << ' ';
    out << '\n';
    for (double s : c.starts)
        out << s << ' ';
    out << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 100;
    const unsigned firstSeed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1u;
    const int lo = 1, hi = kChannels - 1;
    const auto folder = std::filesystem::temp_directory_path() / ("vexa-fit-survey-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto caseFile = folder / "cases.txt";
    std::ofstream out(caseFile);
    out.precision(9);

    int libSuccess = 0, wrongConverged = 0, libConverged = 0;
    std::map<int, double> libChi;
    for (int i = 0; i < cases; ++i) {
        const Case c = makeCase(i, firstSeed + unsigned(i));
        writeCase(out, c, lo, hi);
        ExponentialFitInput in;
        in.decay.values = c.decay;
        in.decay.first = 0;
        in.decay.last = kChannels - 1;
        in.response = FitCurveData{c.response, 0, kChannels - 1, 0, {}};
        in.responseBackground = c.responseBackground;
        in.lo = lo;
        in.hi = hi;
        for (double s : c.starts)
            in.lifetimes.push_back({float(s), false});
        in.shift = c.mode;
        // The workflow's shift is the response's displacement against the
        // decay, the opposite sign of the case's decay-against-response.
        in.shiftCh = c.mode == ShiftMode::Held ? float(-c.shift) : 0.0f;
        const ExponentialFitResult r = runExponentialFit(in);
        libChi[i] = r.chiSquare;
        if (r.converged()) {
            ++libConverged;
            if (r.chiSquare <= acceptable(r.freeDegrees))
                ++libSuccess;
            if (r.chiSquare > 2.0)
                ++wrongConverged;
        } else {
            std::printf("# library failed case %d (code %d, chi-square %.3g): %s\n", i, r.code, r.chiSquare,
                        r.reason.c_str());
        }
    }
    out.close();

    int refSuccess = 0, refRan = 0;
#ifdef VEXA_SCIPY_PYTHON
    const std::string python = VEXA_SCIPY_PYTHON;
    if (!python.empty()) {
        const auto resultFile = folder / "reference.txt";
        const std::string command = python + " " + VEXA_SURVEY_SCRIPT + " " + caseFile.string() + " > " +
                                    resultFile.string();
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(resultFile);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream s(line);
                int id = 0, ok = 0;
                double chi = 0;
                s >> id >> ok >> chi;
                ++refRan;
                const int dof = (hi - lo + 1) - 7;
                if (ok && chi <= acceptable(dof))
                    ++refSuccess;
                else
                    std::printf("# reference failed case %d (chi-square %.3g, library %.3g)\n", id, chi, libChi[id]);
            }
        }
    }
#endif
    std::filesystem::remove_all(folder);
    std::printf("# %d cases, library converged %d, reference ran %d\n", cases, libConverged, refRan);
    std::printf("fit-survey-physical-library-success %.1f %%\n", 100.0 * libSuccess / cases);
    if (refRan == cases)
        std::printf("fit-survey-physical-reference-success %.1f %%\n", 100.0 * refSuccess / cases);
    else
        std::printf("# no scipy reference (python3 with scipy not found, or it failed)\n");
    std::printf("fit-survey-physical-converged-above-chi2-2 %d fits\n", wrongConverged);
    return 0;
}
