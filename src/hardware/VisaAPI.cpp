/*
 * Passes text commands and replies over one VISA session and folds VISA statuses into the
 * program's own error numbers. Until AttachSession supplies a library and a session, library_
 * points to an object that refuses each call, so the methods can use the pointer without a null
 * check. Query and Clear build on the same write and read calls and stop at the first failure.
 */
#include "hardware/VisaAPI.h"

#include "platform/TRegIniQAZ.h"

#include <vector>

namespace vexa {

namespace {

class NoVisa : public VisaLibrary {
public:
    ViStatus viClear(ViSession) override { return VI_ERROR_INV_OBJECT; }
    ViStatus viWrite(ViSession, const uint8_t*, uint32_t, uint32_t* written) override
    {
        if (written)
            *written = 0;
        return VI_ERROR_INV_OBJECT;
    }
    ViStatus viRead(ViSession, uint8_t*, uint32_t, uint32_t* read) override
    {
        // The count is zeroed along with the error, so a caller that looks at the count finds no
        // data.
        if (read)
            *read = 0;
        return VI_ERROR_INV_OBJECT;
    }
};

constexpr uint32_t IdentificationBufferSize = 256;

} // namespace

VisaLibrary& noVisaLibrary()
{
    static NoVisa none;
    return none;
}

int32_t VisaResult(ViStatus status)
{
    if (status >= 0)
        return 0;
    // The low 16 bits hold the error number: VI_ERROR_INV_OBJECT, 0xBFFF000E, gives 14 + 2600 and
    // so -2614.
    return -static_cast<int32_t>((static_cast<uint32_t>(status) & 0xFFFFu) + 2600u);
}

TVisaAPI::TVisaAPI() : library_(&noVisaLibrary())
{
    LoadResource();
}

void TVisaAPI::LoadResource()
{
    TRegIniQAZ key(Hive::LocalMachine, ResourceKey);
    if (key.ValueExists("", "VisaResource"))
        resourceName_ = key.ReadString("", "VisaResource", "");
}

void TVisaAPI::AttachSession(VisaLibrary& library, ViSession session)
{
    library_ = &library;
    session_ = session;
    connected_ = true;
}

int32_t TVisaAPI::Write(const std::string& command)
{
    // The terminating zero goes with the command.
    std::vector<uint8_t> bytes(command.begin(), command.end());
    bytes.push_back(0);
    uint32_t written = 0;
    return VisaResult(library_->viWrite(session_, bytes.data(), static_cast<uint32_t>(bytes.size()), &written));
}

int32_t TVisaAPI::Read(std::string& reply)
{
    // The length on entry is the most that can be read, so an empty reply asks for no bytes. With
    // 100 preset, an answer of "1.5" and a line feed gives count 4, and the default terminator
    // cuts the reply to "1.5".
    std::vector<uint8_t> buffer(reply.size());
    uint32_t count = 0;
    const ViStatus s = library_->viRead(session_, buffer.data(), static_cast<uint32_t>(buffer.size()), &count);
    // A positive status such as VI_SUCCESS_MAX_CNT is no error, and the part read is returned. On
    // a failure reply keeps its preset contents.
    if (s < 0)
        return VisaResult(s);
    // Only what was read: the preset length is a buffer, not part of the reply.
    reply.assign(buffer.begin(), buffer.begin() + std::min<size_t>(count, buffer.size()));
    const size_t end = Terminator.empty() ? std::string::npos : reply.find(Terminator);
    if (end != std::string::npos)
        reply.resize(end);
    return 0;
}

int32_t TVisaAPI::Query(const std::string& command, std::string& reply)
{
    // The caller must preset reply's length as for Read; if the write fails, reply is not touched.
    const int32_t r = Write(command);
    return r != 0 ? r : Read(reply);
}

int32_t TVisaAPI::Clear()
{
    ViStatus s = library_->viClear(session_);
    if (s >= 0 && !SkipIdentification) {
        std::vector<uint8_t> bytes{'*', 'i', 'd', 'n', '?', 0};
        uint32_t written = 0;
        s = library_->viWrite(session_, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
        std::vector<uint8_t> buffer(IdentificationBufferSize);
        // A 600-byte answer takes reads of 256, 256 and 88 bytes. A remainder left behind could
        // turn up in the next reply. The last read's status becomes the result.
        while (s >= 0) {
            uint32_t count = 0;
            s = library_->viRead(session_, buffer.data(), IdentificationBufferSize, &count);
            if (s != VI_SUCCESS_MAX_CNT)
                break;
        }
    }
    return VisaResult(s);
}

} // namespace vexa
