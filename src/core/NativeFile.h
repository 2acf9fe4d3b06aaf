#pragma once
// Reading and writing the native measurement file: an untyped little-endian
// byte stream of int32, float32, single bytes and NUL-terminated 8-bit
// (Latin-1) strings.
//
// Both classes buffer: the format reads strings byte by byte up to their NUL,
// but the code never asks the operating system for single bytes; a block
// larger than the buffer goes straight between the device and the caller's
// memory. A file is read by offset through its descriptor (open it
// Unbuffered: the reader buffers itself); other devices through QIODevice. Every read
// is checked against the bytes that remain in the file before anything is
// copied or allocated; a read that would pass the end raises EInOutError
// ("Read beyond end of file", code 38) and leaves the reader's position
// unspecified. A file is written through its descriptor, so that a failed
// write (a full disk) raises EInOutError with the operating system's text
// and code; other devices raise it with the device's text.

#include "core/CoreExceptions.h"
#include "core/FloatArray.h"

#include <QFileDevice>
#include <QIODevice>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the native file is little-endian and is copied as it stands");

namespace vexa {

class NativeReader {
public:
    // The device must be open for reading and random-access (a file or a
    // buffer): its size bounds every read. Reading starts at its position.
    explicit NativeReader(QIODevice& device);
    NativeReader(const NativeReader&) = delete;
    NativeReader& operator=(const NativeReader&) = delete;

    int32_t readInt32();
    int16_t readInt16();
    float readFloat();
    uint8_t readByte();
    // Bytes up to and excluding the next NUL; the NUL is consumed.
    std::string readNulString();
    // Exactly n bytes into dest.
    void readBytes(void* dest, int64_t n);
    // count float32 values; a negative count or one that needs more bytes
    // than remain raises EInOutError before anything is allocated.
    FloatArray readFloats(int64_t count);

    // Offset from the start of the device, and bytes left after it.
    int64_t position() const { return bufferStart_ + bufferPos_; }
    int64_t remaining() const { return size_ - position(); }
    // Moves to an absolute offset (0 .. size).
    void seek(int64_t offset);
    // Raises EInOutError unless at least n bytes remain.
    void require(int64_t n) const;

private:
    bool fill();
    // Up to n bytes at an offset of the device; fewer only at its end.
    int64_t readAt(char* dest, int64_t n, int64_t offset);

    QIODevice& device_;
    int fd_ = -1; // the file's descriptor, or -1 for other devices
    int64_t size_;
    std::unique_ptr<char[]> buffer_;
    int64_t bufferStart_; // device offset of buffer_[0]
    int64_t bufferPos_ = 0;
    int64_t bufferLen_ = 0;
};

class NativeWriter {
public:
    // The device must be open for writing. Nothing reaches it until the
    // buffer fills or flush() is called; destroying the writer does not
    // flush (an unflushed save is an abandoned save).
    explicit NativeWriter(QIODevice& device);
    NativeWriter(const NativeWriter&) = delete;
    NativeWriter& operator=(const NativeWriter&) = delete;

    void writeInt32(int32_t v) { put(&v, 4); }
    void writeInt16(int16_t v) { put(&v, 2); }
    void writeFloat(float v) { put(&v, 4); }
    void writeByte(uint8_t v) { put(&v, 1); }
    // The text's bytes and one NUL.
    void writeNulString(const std::string& text);
    void writeBytes(const void* data, int64_t n) { put(data, n); }
    void writeFloats(const float* values, int64_t count) { put(values, count * 4); }
    // Hands every buffered byte to the device.
    void flush();
    // Bytes written so far (flushed or not).
    int64_t position() const { return written_ + static_cast<int64_t>(buffer_.size()); }

private:
    void put(const void* data, int64_t n);
    void writeToDevice(const char* data, int64_t n);

    QIODevice& device_;
    QFileDevice* file_ = nullptr; // written through its descriptor when set
    std::string buffer_;
    int64_t written_ = 0;
};

} // namespace vexa

// The string and line-end routines of the native file.
void ReadNulString(vexa::NativeReader& file, std::string& text);
void WriteNulString(vexa::NativeWriter& file, const std::string& text);
// The two bytes CR LF.
void WriteLineEnd(vexa::NativeWriter& file);
// Reads the two bytes CR LF; any other two bytes raise EInOutError.
void SkipLineEnd(vexa::NativeReader& file);
