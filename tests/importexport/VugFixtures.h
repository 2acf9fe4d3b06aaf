#pragma once
// Vug files written byte by byte from the format's offsets, for the tests.

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vexa::test {

struct VugBytes {
    QByteArray b;
    VugBytes& i16(int16_t v)
    {
        b.append(char(uint16_t(v) & 0xFF));
        b.append(char(uint16_t(v) >> 8));
        return *this;
    }
    VugBytes& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i)
            b.append(char((u >> (8 * i)) & 0xFF));
        return *this;
    }
    VugBytes& floats(const std::vector<float>& values)
    {
        for (float v : values)
            f32(v);
        return *this;
    }
    // Header A then header B; rest holds the six floats at 24 .. 44.
    VugBytes& headers(int16_t fileType, int16_t dataFlag, int16_t aux, int16_t ext, int16_t first,
                      int16_t last, float acq, float step, std::vector<float> rest = {0, 0, 0, 0, 0, 0})
    {
        i16(fileType).i16(dataFlag).i16(aux).i16(0).i16(0).i16(ext).i16(first).i16(last);
        f32(acq).f32(step);
        return floats(rest);
    }
};

// A 110-byte extended block with floats and 3-byte texts at offsets.
struct VugExt {
    QByteArray b = QByteArray(110, '\0');
    VugExt& f(int offset, float v)
    {
        std::memcpy(b.data() + offset, &v, 4);
        return *this;
    }
    VugExt& t(int offset, const char* text)
    {
        std::memcpy(b.data() + offset, text, std::min<size_t>(3, std::strlen(text)));
        return *this;
    }
};

inline std::string writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return QFile::encodeName(path).toStdString();
}

// A decay file: kind 0, channels 0..n-1, step, ext block with wavelengths.
inline QByteArray decayFile(int16_t kind, std::vector<float> data, float step = 0.05f,
                            float exWl = 300, float emWl = 450)
{
    VugBytes v;
    v.headers(kind, 0, 0, -1, 0, int16_t(data.size() - 1), 10, step).floats(data);
    v.b.append(VugExt().f(0, exWl).f(4, emWl).b);
    return v.b;
}

// A spectral file with a kind text, first channel first (step 1 nm).
inline QByteArray spectrumFile(const char* kindText, std::vector<float> data, float exWl = 0,
                               float emWl = 0, float temperature = 0, int16_t aux = 0)
{
    VugBytes v;
    v.headers(999, 0, aux, -1, 250, int16_t(250 + data.size() - 1), 0, 1).floats(data);
    v.b.append(VugExt().f(0, exWl).f(4, emWl).f(24, temperature).t(86, kindText).b);
    return v.b;
}

} // namespace vexa::test
