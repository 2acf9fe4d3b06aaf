// The byte-level reader and writer of the native file.
#include "CoreFiles.h"
#include "CoreTestSupport.h"
#include "core/MeasurementFiles.h"
#include "core/NativeFile.h"

#include <QBuffer>
#include <gtest/gtest.h>

using vexa::NativeReader;
using vexa::NativeWriter;
using vexa::test::Bytes;

namespace {

// Runs the given writes against a memory buffer and returns the bytes they produced, so a test can
// compare a layout without touching the disk.
std::string written(const std::function<void(NativeWriter&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    NativeWriter w(buffer);
    write(w);
    // The writer collects bytes in a buffer of its own; without the flush the tail would be absent
    // from the returned string.
    w.flush();
    return buffer.data().toStdString();
}

struct ReaderOver {
    explicit ReaderOver(const std::string& bytes) : data(vexa::test::toQBytes(bytes)), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
    }
    // The declaration order matters: members are initialised in this order, and the buffer is
    // given the address of data, which must exist first and outlive it.
    QByteArray data;
    QBuffer buffer;
};

} // namespace

TEST(NativeFile, StringsAndLineEndsHaveTheirByteLayout)
{
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows, and C is one.
    const std::string latin1 = "\xB5s \xB0" "C";
    const std::string bytes = written([&](NativeWriter& w) {
        WriteNulString(w, "");
        WriteNulString(w, latin1);
        WriteLineEnd(w);
        w.writeInt32(-2);
        w.writeFloat(1.5f);
    });
    // The layout has 17 bytes: 1 for the empty string's NUL, 5 + 1 for the Latin-1 text, 2 for the
    // line end and 4 for each number.
    EXPECT_EQ(bytes, Bytes().nul("").nul(latin1).crlf().i32(-2).f32(1.5f).str());

    ReaderOver in(bytes);
    NativeReader r(in.buffer);
    std::string a, b;
    ReadNulString(r, a);
    ReadNulString(r, b);
    SkipLineEnd(r);
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, latin1);
    EXPECT_EQ(r.readInt32(), -2);
    EXPECT_EQ(r.readFloat(), 1.5f);
    EXPECT_EQ(r.remaining(), 0);
    // Reading at the end raises an error instead of yielding a zero that could pass for data.
    EXPECT_THROW(r.readByte(), EInOutError);
}

TEST(NativeFile, LongStringsAndArraysCrossTheBuffer)
{
    // Larger than the reader's and the writer's buffers, at odd offsets; read
    // from a buffer and from a file (which the reader reads by offset).
    const std::string longText(300001, 'x');
    // Multiples of 0.5 up to 50000 are exact in a float, so the arrays can be compared for
    // equality.
    std::vector<float> values(100001);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) * 0.5f;
    const std::string bytes = written([&](NativeWriter& w) {
        w.writeByte(1);
        WriteNulString(w, longText);
        w.writeFloats(values.data(), static_cast<int64_t>(values.size()));
        w.writeFloats(values.data(), 3);
        WriteNulString(w, "end");
    });
    // This comes to 700023 bytes. The first array starts at offset 300003, so its floats are not
    // aligned and the reader cannot count on alignment.
    ASSERT_EQ(bytes.size(), 1 + longText.size() + 1 + values.size() * 4 + 12 + 4);

    const std::string path = vexa::test::tempPath("long.bin");
    vexa::test::writeFile(path, bytes);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    ReaderOver buffer(bytes);
    for (QIODevice* device : {static_cast<QIODevice*>(&buffer.buffer), static_cast<QIODevice*>(&file)}) {
        SCOPED_TRACE(device == &file ? "file" : "buffer");
        NativeReader r(*device);
        EXPECT_EQ(r.readByte(), 1);
        EXPECT_EQ(r.readNulString(), longText);
        EXPECT_EQ(r.readFloats(static_cast<int64_t>(values.size())), values);
        // Reading the short array right after the long one shows that the position is still
        // correct once a large read has gone past the buffer.
        EXPECT_EQ(r.readFloats(3), (std::vector<float>{0, 0.5f, 1}));
        EXPECT_EQ(r.readNulString(), "end");
        EXPECT_EQ(r.remaining(), 0);
    }
}

TEST(NativeFile, CountsBeyondTheRemainingBytesFailBeforeAllocating)
{
    ReaderOver in(Bytes().f32(1).f32(2).str());
    NativeReader r(in.buffer);
    // Eight bytes are left, enough for two floats. A count of 2^61 times 4 is 2^63, one more than
    // int64_t can hold, so a limit check that multiplies first would overflow.
    for (int64_t count : {int64_t{3}, int64_t{-1}, int64_t{0x7fffffff}, int64_t{1} << 61}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(r.readFloats(count), EInOutError);
    }
    // The refused reads consumed nothing: both values are still there.
    EXPECT_EQ(r.readFloats(2), (std::vector<float>{1, 2}));
}

TEST(NativeFile, StringWithoutNulIsAnError)
{
    ReaderOver in("QAZ Time Scan");
    NativeReader r(in.buffer);
    EXPECT_THROW(r.readNulString(), EInOutError);
}

// The type code sits behind the type string's NUL and a line end. Peeking has to restore the
// position, because the full read afterwards starts again at the type string.
TEST(NativeFile, PeekTypeCodeReadsPastTheLineEndAndStaysPut)
{
    const std::string bytes = Bytes().nul("QAZ Multiple Scans").crlf().i32(1500).nul("c").str();
    ReaderOver in(bytes);
    NativeReader r(in.buffer);
    EXPECT_EQ(PeekTypeCode(r), 1500);
    EXPECT_EQ(r.position(), 0);
    EXPECT_EQ(r.readNulString(), "QAZ Multiple Scans");

    // The string with its NUL takes 6 bytes and the line end 2, so a cut at 9 leaves one byte of
    // the four-byte code.
    ReaderOver cut(Bytes().nul("QAZ x").crlf().i32(1500).str().substr(0, 9));
    NativeReader r2(cut.buffer);
    EXPECT_THROW(PeekTypeCode(r2), EInOutError);
}
