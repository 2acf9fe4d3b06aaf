// Native file throughput: a container of 1000 scans of 4096 points written
// (Save As) and read back (load), against a plain buffered write and read of
// the same bytes. Prints MB/s of each and the two ratios model / plain.
#include "core/MeasurementClasses.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <malloc.h>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kScans = 1000;
constexpr int kPoints = 4096;
constexpr int kRounds = 3;

// A leaf scan class as the real ones are: the TScan record, a short tail,
// the data.
class BenchScan : public TScan {
public:
    static constexpr int32_t kCode = 9200;
    BenchScan(const std::string& name, int32_t code, const std::string& typeName)
        : TScan(name, code, typeName, 2)
    {
    }
    std::unique_ptr<TMeasurement> NewInstance() const override
    {
        return std::make_unique<BenchScan>("", 0, "");
    }
    void WriteToFile(vexa::NativeWriter& file) override
    {
        FHeaderSize = TScan::HeaderSize() + 4;
        TScan::WriteToFile(file);
        file.writeInt32(100);
        WriteData(file);
    }
    void ReadFromFile(vexa::NativeReader& file)
    {
        TScan::ReadFromFile(file);
        file.readInt32();
        ReadData(file);
    }
};

const vexa::ScanClassRegistration<BenchScan> registration(BenchScan::kCode);

// Best of a few rounds after one round that is not timed. Fresh memory costs
// a page fault per 4 KiB page, which on a virtual machine can exceed the
// copy itself; after the first round both the model and the plain code work
// in memory the allocator has already mapped, as a running program does.
double seconds(const std::function<void()>& f)
{
    f();
    double best = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main()
{
    // glibc keeps the memory of a freed 16 MB buffer (it raises its trim
    // threshold after the first such block) but gives back the memory of a
    // thousand freed 16 KiB arrays, so every load would start in fresh
    // memory and pay a page fault per 4 KiB page. Both sides keep their
    // memory here, so that the figures compare the reading and writing, not
    // the allocator's policy.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QTemporaryDir dir;
    const std::string modelPath = (dir.path() + "/bench.fl").toStdString();
    const QString plainPath = dir.path() + "/plain.bin";

    auto* container = new TMeasContainer("", 1500, "Multiple Scans");
    std::unique_ptr<TMeasContainer> owner(container);
    for (int s = 0; s < kScans; ++s) {
        auto scan = std::make_unique<BenchScan>("decay " + std::to_string(s), BenchScan::kCode,
                                                "Time Scan");
        scan->SetAxisTitles("Time", "ns", "Counts");
        scan->SetRange(0, 0.05f * (kPoints - 1), 0.05f);
        scan->Data().resize(kPoints);
        for (int i = 0; i < kPoints; ++i)
            scan->Data()[static_cast<size_t>(i)] = static_cast<float>((s * 7 + i) % 1000);
        container->AddScan(std::move(scan));
    }

    const double writeModel = seconds([&] { container->SaveAs(modelPath); });
    if (!container->Saved) {
        std::fprintf(stderr, "save failed\n");
        return 1;
    }
    const double readModel = seconds([&] {
        TMeasContainer back("", 1500, "");
        back.LoadFromFile(modelPath);
        if (back.ScanCount() != kScans)
            std::abort();
    });

    QFile source(QString::fromStdString(modelPath));
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    constexpr qint64 chunk = 64 * 1024;
    const double writePlain = seconds([&] {
        QFile f(plainPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qint64 at = 0; at < bytes.size(); at += chunk)
            f.write(bytes.constData() + at, std::min(chunk, bytes.size() - at));
        f.flush();
        f.close();
    });
    const double safeWritePlain = seconds([&] {
        QSaveFile f(plainPath);
        f.open(QIODevice::WriteOnly);
        for (qint64 at = 0; at < bytes.size(); at += chunk)
            f.write(bytes.constData() + at, std::min(chunk, bytes.size() - at));
        f.commit();
    });
    std::unique_ptr<char[]> in(new char[static_cast<size_t>(bytes.size())]);
    const double readPlain = seconds([&] {
        QFile f(plainPath);
        f.open(QIODevice::ReadOnly);
        for (qint64 at = 0; at < bytes.size(); at += chunk)
            f.read(in.get() + at, std::min(chunk, bytes.size() - at));
    });

    const double mb = static_cast<double>(bytes.size()) / 1e6;
    std::printf("native-write %.1f MB/s\n", mb / writeModel);
    std::printf("native-read %.1f MB/s\n", mb / readModel);
    std::printf("plain-write %.1f MB/s\n", mb / writePlain);
    std::printf("plain-safe-write %.1f MB/s\n", mb / safeWritePlain);
    std::printf("plain-read %.1f MB/s\n", mb / readPlain);
    // The model saves through a save file, which reaches the disk before it
    // replaces the old file: the fair plain write does the same. The ratio
    // to an unsynced write is printed as well.
    std::printf("native-write-ratio %.2f ratio\n", safeWritePlain / writeModel);
    std::printf("native-write-ratio-unsynced %.2f ratio\n", writePlain / writeModel);
    std::printf("native-read-ratio %.2f ratio\n", readPlain / readModel);
    return 0;
}
