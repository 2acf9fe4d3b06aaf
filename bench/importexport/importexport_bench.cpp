// ASCII import and export throughput: a 100 MB two-column text file loaded
// and parsed (MB/s), parsed and built into a container without dialogs
// (MB/s), the peak memory against the file size; the export of 1000 and of
// 2000 scans of 4096 points in columns with properties (s, and the ratio).
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "importexport/AsciiExport.h"
#include "importexport/AsciiImport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

using namespace vexa;

namespace {

// Writes one large text file, times its import in stages, then times the export of generated
// scans, printing a name, value and unit per figure. The import runs twice: first load and parse
// as separate calls, then the whole-file parse followed by the container build. Both stages share
// the process's peak memory mark, which does not fall when memory is freed, so the baseline has to
// be read before the first load and each later peak includes what came before. The exit status is
// 1 when no container was built.
double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of this process: on a loaded machine it shows what the
// work itself costs, where the wall clock also counts the waits for a core.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Finds the line that starts with VmHWM: and skips those six characters; stol passes over the
// blanks and stops before the kB unit. Returns 0 when the file cannot be read or has no such line.
long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double exportSeconds(int scans)
{
    TMeasContainer c("bench", 1000, "Emission Scan");
    for (int s = 0; s < scans; ++s) {
        auto scan = std::make_unique<TExEmSpectralScan>("Scan " + std::to_string(s), 200, "Emission Scan");
        // The end is inclusive: 4096 points need 4095 steps, so the range runs from 200 to 2247.5
        // and matches the 4096 values assigned below.
        scan->SetScanParameters(200, 200 + 4095 * 0.5f, 0.5f, 0.1f, 1);
        FloatArray values(4096);
        for (int i = 0; i < 4096; ++i)
            values[size_t(i)] = float(i * 37 % 1000) * 1.25f + float(s);
        scan->Data() = values;
        c.AddScan(std::move(scan));
    }
    c.UpdateXRange();
    AsciiExportOptions o;
    o.columns = true;
    o.properties = true;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    // Only this call lies between the clock readings; building the scans above stays out of the
    // figure.
    const auto text = BuildAsciiExportText(c, o);
    const double t = seconds(start);
    std::printf("export-%d-scans-bytes %zu B\n", scans, text ? text->size() : 0);
    std::printf("export-%d-scans-cpu %.3f s\n", scans, cpuSeconds() - cpuStart);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.path() + "/big.txt").toStdString();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("Wavelength,Counts\r\n", f);
        char line[64];
        size_t written = 0;
        // The header is not counted and the last row may overshoot, so the file ends slightly
        // above 100 MB. Row 13 reads 201.625,2947, since 13 * 7919 = 102947. The product passes
        // the 32-bit range after about 271,000 rows, so long has to be 64 bits wide.
        for (long i = 0; written < 100'000'000; ++i) {
            const int n = std::snprintf(line, sizeof line, "%.3f,%ld\r\n", 200.0 + 0.125 * double(i), (i * 7919) % 100000);
            std::fwrite(line, 1, size_t(n), f);
            written += size_t(n);
        }
        std::fclose(f);
    }
    const double mb = double(QFile(QString::fromStdString(path)).size()) / 1e6;
    const long baseKb = peakKb();

    AsciiParseOptions o;
    o.delimiters.comma = true;
    o.autoDetect = true;
    o.readX = true;
    o.xColumn = 1;
    o.dataColumn = 2;

    auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    auto text = std::make_unique<AsciiText>();
    LoadAsciiFile(path, *text);
    std::printf("ascii-load %.1f MB/s\n", mb / seconds(start));
    std::printf("ascii-peak-after-load %ld kB\n", peakKb());
    const auto parseStart = std::chrono::steady_clock::now();
    AsciiFileRecord record;
    record.path = path;
    int faultLine = 0;
    const int code = ParseAsciiText(*text, o, record, faultLine);
    // Measured from start, not parseStart, so it covers the load as well and feeds the combined
    // load-parse rate.
    const double parse = seconds(start);
    std::printf("ascii-parse %.1f MB/s\n", mb / seconds(parseStart));
    std::printf("ascii-peak-after-parse %ld kB\n", peakKb());
    std::printf("ascii-parse-code %d\nascii-points %d\n", code, record.pointCount());
    std::printf("ascii-load-parse %.1f MB/s\n", mb / parse);
    std::printf("ascii-load-parse-cpu %.1f MB/s\n", mb / (cpuSeconds() - cpuStart));
    // Both results of the first pass are released here so that they do not add to the memory of
    // the second one.
    text.reset();
    record = AsciiFileRecord();

    start = std::chrono::steady_clock::now();
    const AsciiParseResult parsed = ParseAsciiFiles({path}, o);
    std::printf("ascii-peak-after-second-parse %ld kB\n", peakKb());
    auto container = BuildAsciiContainer(parsed.files, AsciiContainerType::EmissionScans, nullptr);
    const double build = seconds(start);
    std::printf("ascii-parse-build %.1f MB/s\n", mb / build);
    // Growth over the baseline in bytes, divided by the file size: a rise of 300,000 kB on a 100
    // MB file prints 3.07.
    std::printf("ascii-peak-memory %.2f x file (base %ld kB, peak %ld kB)\n",
                double(peakKb() - baseKb) * 1024.0 / (mb * 1e6), baseKb, peakKb());

    const double t1000 = exportSeconds(1000);
    const double t2000 = exportSeconds(2000);
    std::printf("export-1000x4096-columns-properties %.3f s\n", t1000);
    std::printf("export-2000x4096-columns-properties %.3f s\n", t2000);
    // About 2 means the export time grows in line with the scan count; a value near 4 would mean
    // quadratic growth.
    std::printf("export-ratio-2000-1000 %.2f\n", t2000 / t1000);
    return container ? 0 : 1;
}
