/*
 * Moves the native format's values between a device and one 256 KiB buffer on each side. The
 * reader derives its position from the buffer's device offset plus the bytes consumed, and passes
 * an explicit offset to each device read; typed reads go through readBytes, which checks the
 * remaining size first. The writer collects values in put and hands them on when the buffer would
 * overflow or flush is called, so a finished save has to end with flush.
 */
#include "core/NativeFile.h"
#include "core/NativeFileTrace.h"

#include "platform/FileWrite.h"

#include <QFileDevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace vexa {

namespace {

// Large buffers: a file is read in few requests, and a data array that does
// not fit goes straight from the file into its place.
constexpr int64_t kReadBufferSize = 256 * 1024;
constexpr int64_t kWriteBufferSize = 256 * 1024;

// Call this directly after the failing system call, since a later call may overwrite errno.
EInOutError osError()
{
    const int err = errno;
    return EInOutError(std::strerror(err), osCodeFromErrno(err));
}

} // namespace

// The size is taken once here and bounds later reads, so bytes appended to the device afterwards
// stay out of reach.
NativeReader::NativeReader(QIODevice& device)
    : device_(device), size_(device.size()), buffer_(new char[kReadBufferSize]), bufferStart_(device.pos())
{
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        fd_ = file->handle();
}

int64_t NativeReader::readAt(char* dest, int64_t n, int64_t offset)
{
    if (fd_ >= 0) {
        // pread may deliver less than asked or be interrupted by a signal, so the loop goes on
        // until n bytes have arrived or the file ends. It leaves the descriptor's own offset
        // alone.
        int64_t total = 0;
        while (total < n) {
            const ssize_t got = ::pread(fd_, dest + total, static_cast<size_t>(n - total),
                                        static_cast<off_t>(offset + total));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw osError();
            if (got == 0)
                break;
            total += got;
        }
        return total;
    }
    // Without a descriptor the device's own position matters, so it is moved only when it differs
    // from the wanted offset.
    if (device_.pos() != offset && !device_.seek(offset))
        throw EInOutError(device_.errorString().toStdString());
    const qint64 got = device_.read(dest, n);
    if (got < 0)
        throw EInOutError(device_.errorString().toStdString());
    return got;
}

// Call only when the buffer is used up, because unread bytes in it would be dropped. Moving
// bufferStart_ on by bufferPos_ and then zeroing the latter leaves position() unchanged. At the
// end of the device zero bytes are requested and the result is false.
bool NativeReader::fill()
{
    // Everything before bufferPos_ has been consumed.
    bufferStart_ += bufferPos_;
    bufferPos_ = 0;
    bufferLen_ = readAt(buffer_.get(), std::min<int64_t>(kReadBufferSize, size_ - bufferStart_),
                        bufferStart_);
    return bufferLen_ > 0;
}

void NativeReader::require(int64_t n) const
{
    // Comparing with remaining() avoids adding n to the position, which could overflow for a huge
    // n.
    if (n < 0 || n > remaining())
        throw readBeyondEnd();
}

void NativeReader::readBytes(void* dest, int64_t n)
{
    require(n);
    char* out = static_cast<char*>(dest);
    while (n > 0) {
        if (bufferPos_ == bufferLen_) {
            // The buffer is empty here, so a large rest can bypass it. With 1000 bytes buffered
            // and 300000 wanted, the first pass copies 1000 and the second reads 299000 straight
            // into the destination.
            if (n >= kReadBufferSize) {
                const int64_t at = bufferStart_ + bufferLen_;
                // An empty buffer placed behind the block makes position() right for the next
                // read.
                bufferStart_ = at + n;
                bufferPos_ = bufferLen_ = 0;
                if (readAt(out, n, at) != n)
                    throw readBeyondEnd();
                return;
            }
            if (!fill())
                throw readBeyondEnd();
        }
        const int64_t chunk = std::min(n, bufferLen_ - bufferPos_);
        std::memcpy(out, buffer_.get() + bufferPos_, static_cast<size_t>(chunk));
        bufferPos_ += chunk;
        out += chunk;
        n -= chunk;
    }
}

int32_t NativeReader::readInt32()
{
    int32_t v;
    readBytes(&v, 4);
    return v;
}

int16_t NativeReader::readInt16()
{
    int16_t v;
    readBytes(&v, 2);
    return v;
}

namespace {
std::function<void(int64_t)>& floatObserver()
{
    static std::function<void(int64_t)> observer;
    return observer;
}
} // namespace

void SetNativeFloatObserver(std::function<void(int64_t offset)> observer)
{
    floatObserver() = std::move(observer);
}

float NativeReader::readFloat()
{
    // Called before the read, so the observer gets the offset of the value's first byte.
    if (const auto& observer = floatObserver())
        observer(position());
    float v;
    readBytes(&v, 4);
    return v;
}

uint8_t NativeReader::readByte()
{
    uint8_t v;
    readBytes(&v, 1);
    return v;
}

std::string NativeReader::readNulString()
{
    std::string text;
    for (;;) {
        // A string may span several buffers: each pass appends what is there and refills until a
        // NUL turns up.
        if (bufferPos_ == bufferLen_ && !fill())
            throw readBeyondEnd();
        const char* begin = buffer_.get() + bufferPos_;
        const int64_t avail = bufferLen_ - bufferPos_;
        const void* nul = std::memchr(begin, 0, static_cast<size_t>(avail));
        if (nul) {
            const int64_t len = static_cast<const char*>(nul) - begin;
            text.append(begin, static_cast<size_t>(len));
            bufferPos_ += len + 1;
            return text;
        }
        text.append(begin, static_cast<size_t>(avail));
        bufferPos_ = bufferLen_;
    }
}

FloatArray NativeReader::readFloats(int64_t count)
{
    // Dividing the remaining bytes keeps count * 4 from overflowing; with 10 bytes left, at most 2
    // values pass.
    if (count < 0 || count > remaining() / 4)
        throw readBeyondEnd();
    FloatArray values;
    values.resizeForOverwrite(static_cast<size_t>(count));
    readBytes(values.data(), count * 4); // fills every value or throws
    return values;
}

void NativeReader::seek(int64_t offset)
{
    if (offset < 0 || offset > size_)
        throw readBeyondEnd();
    // A target inside the buffer, its end included, only moves bufferPos_. Otherwise the buffer is
    // emptied and the device is not touched until the next read.
    if (offset >= bufferStart_ && offset <= bufferStart_ + bufferLen_) {
        bufferPos_ = offset - bufferStart_;
        return;
    }
    bufferStart_ = offset;
    bufferPos_ = bufferLen_ = 0;
}

NativeWriter::NativeWriter(QIODevice& device) : device_(device)
{
    buffer_.reserve(kWriteBufferSize);
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file_ = file->handle() >= 0 ? file : nullptr;
}

void NativeWriter::writeToDevice(const char* data, int64_t n)
{
    if (file_) {
        // writeFully returns 0 on success, otherwise the error number that supplies text and code.
        if (const int err = writeFully(*file_, data, n))
            throw EInOutError(std::strerror(err), osCodeFromErrno(err));
    } else if (device_.write(data, n) != n) {
        throw EInOutError(device_.errorString().toStdString());
    }
    written_ += n;
}

void NativeWriter::put(const void* data, int64_t n)
{
    // Flushing first keeps the bytes in order. With 200000 bytes buffered, another 100000 would
    // pass 262144: the old ones go out and the new ones are buffered, while a block of 262144 or
    // more goes directly to the device.
    if (static_cast<int64_t>(buffer_.size()) + n > kWriteBufferSize) {
        flush();
        if (n >= kWriteBufferSize) {
            writeToDevice(static_cast<const char*>(data), n);
            return;
        }
    }
    buffer_.append(static_cast<const char*>(data), static_cast<size_t>(n));
}

void NativeWriter::writeNulString(const std::string& text)
{
    // The extra byte is the NUL that c_str() guarantees. A NUL inside the text would end it early
    // on reading.
    put(text.c_str(), static_cast<int64_t>(text.size()) + 1);
}

void NativeWriter::flush()
{
    if (buffer_.empty())
        return;
    writeToDevice(buffer_.data(), static_cast<int64_t>(buffer_.size()));
    buffer_.clear();
}

} // namespace vexa

void ReadNulString(vexa::NativeReader& file, std::string& text)
{
    text = file.readNulString();
}

void WriteNulString(vexa::NativeWriter& file, const std::string& text)
{
    file.writeNulString(text);
}

void WriteLineEnd(vexa::NativeWriter& file)
{
    file.writeBytes("\r\n", 2);
}

void SkipLineEnd(vexa::NativeReader& file)
{
    char lineEnd[2];
    file.readBytes(lineEnd, 2);
    // Anything else means the type string did not end where the record
    // says: the fields after it would be read from the wrong bytes.
    if (lineEnd[0] != '\r' || lineEnd[1] != '\n')
        throw EInOutError("Damaged record: no line end after the type string");
}
