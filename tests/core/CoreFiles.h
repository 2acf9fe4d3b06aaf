#pragma once
// Temporary files and the golden records of the file tests.

#include "CoreTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <fstream>
#include <iterator>

namespace vexa::test {

inline std::string tempPath(const std::string& name)
{
    const QString dir = processTempDir().path() + "/core";
    QDir().mkpath(dir);
    return (dir + "/").toStdString() + name;
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    QFile f(QString::fromLatin1(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // The fuzz targets' native seeds (fuzz/corpus/native) are merged from
    // these files: VEXA_FUZZ_SEEDS names the folder that receives them.
    if (const QByteArray seeds = qgetenv("VEXA_FUZZ_SEEDS"); !seeds.isEmpty()) {
        QFile seed(QString::fromLocal8Bit(seeds) + "/" +
                   QString::number(qHash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))), 16));
        if (seed.open(QIODevice::WriteOnly))
            seed.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

// The file's bytes, read by the path's own bytes (any name).
inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Fields of a record as the layout lists them.
struct MeasFields {
    std::string typeName;
    int32_t code;
    std::string comment;
    float xMin, xMax;
    std::string xTitle, xUnit;
    float yMin, yMax;
    std::string yTitle;
};

// The TMeasurement record; HeaderSize is the count of the bytes that follow
// it up to the data, measured on `afterHeaderSize` (the rest of the record
// before its data), not computed by the model's rule.
inline std::string measurementRecord(const MeasFields& f, const std::string& afterTail)
{
    Bytes after;
    after.i32(100).f32(f.xMin).f32(f.xMax).nul(f.xTitle).nul(f.xUnit).f32(f.yMin).f32(f.yMax)
        .nul(f.yTitle).append(afterTail);
    Bytes rec;
    rec.nul("QAZ " + f.typeName).crlf().i32(f.code).nul(f.comment)
        .i32(static_cast<int32_t>(after.size())).append(after.str());
    return rec.str();
}

// A test scan's full record.
inline std::string testScanRecord(const MeasFields& f, const std::string& description,
                                  float step, uint8_t family, const std::vector<float>& data)
{
    Bytes tail;
    tail.nul(description).i32(100).i32(static_cast<int32_t>(data.size())) // TSingleMeas
        .i32(100).f32(step)                                                // TScan
        .i32(7).byte(family);                                              // the class's tail
    Bytes rec;
    rec.append(measurementRecord(f, tail.str()));
    for (float v : data)
        rec.f32(v);
    return rec.str();
}

// A container header followed by the given scan records.
inline std::string containerFile(const MeasFields& f, int32_t scanCount,
                                 const std::vector<std::string>& scans)
{
    Bytes file;
    file.append(measurementRecord(f, Bytes().i32(100).i32(scanCount).str()));
    for (const std::string& s : scans)
        file.append(s);
    return file.str();
}

} // namespace vexa::test
