// Writes the excitation-emission map of the contour and 3-D tests as a
// measurement file: write_eem_map <path.fs> [rows points]. Two Gaussian
// peaks, excitation 250..550 nm on the map axis, emission 300..800 nm.
#include "ContourFixture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_eem_map <path.fs> [rows points]\n");
        return 2;
    }
    const int rows = argc > 3 ? std::atoi(argv[2]) : 101;
    const int points = argc > 3 ? std::atoi(argv[3]) : 501;
    if (rows < 2 || points < 2) {
        std::fprintf(stderr, "write_eem_map: rows and points must be at least 2\n");
        return 2;
    }
    try {
        vexa::test::makeEemContainer(rows, points)->SaveAs(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_eem_map: %s\n", e.what());
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", argv[1], rows, points);
    return 0;
}
