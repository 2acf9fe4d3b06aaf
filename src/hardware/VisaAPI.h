#pragma once
// The VISA instrument interface as the oscilloscope component uses it: the
// three library calls behind VisaLibrary, and TVisaAPI, which writes
// commands, reads replies and clears the instrument over one session.
//
// This program has no VISA library and opens no session: TVisaAPI starts
// with session 0 and not connected, and the component then answers every
// instrument operation with its no-connection status without calling VISA.
// A session opened elsewhere can be attached (AttachSession); the program
// itself never does.
//
// Results: 0 for success; a negative VISA status s becomes
// -((s & 0xFFFF) + 2600), e.g. the time-out 0xBFFF0015 gives -2621.

#include <cstdint>
#include <string>

namespace vexa {

using ViSession = uint32_t;
using ViStatus = int32_t;

inline constexpr ViStatus VI_SUCCESS = 0;
inline constexpr ViStatus VI_SUCCESS_MAX_CNT = 0x3FFF0006;   // buffer filled, more data
inline constexpr ViStatus VI_ERROR_TMO = static_cast<ViStatus>(0xBFFF0015u);
inline constexpr ViStatus VI_ERROR_INV_OBJECT = static_cast<ViStatus>(0xBFFF000Eu);

// viClear, viWrite and viRead of a VISA library.
class VisaLibrary {
public:
    virtual ~VisaLibrary() = default;
    virtual ViStatus viClear(ViSession vi) = 0;
    virtual ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* written) = 0;
    virtual ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* read) = 0;
};

// The program's VISA layer: there is no session, every call answers
// VI_ERROR_INV_OBJECT and touches nothing.
VisaLibrary& noVisaLibrary();

// The mapped error of a VISA status (0 for a non-negative one).
int32_t VisaResult(ViStatus status);

class TVisaAPI {
public:
    static constexpr const char* ResourceKey = "\\Software\\QAZ\\Oscilloscope\\1.00";

    // Session 0, identification not skipped, terminator "\n", not
    // connected; then LoadResource.
    TVisaAPI();

    // The resource name from the string value "VisaResource" of
    // HKEY_LOCAL_MACHINE ResourceKey (the key is created when missing).
    void LoadResource();

    // Uses a session opened elsewhere through library (not owned; it must
    // outlive this object).
    void AttachSession(VisaLibrary& library, ViSession session);

    // The command's bytes and its terminating zero byte.
    int32_t Write(const std::string& command);
    // Reads up to reply.size() bytes (the caller presets the length); the
    // reply is what was read, cut before the first terminator.
    int32_t Read(std::string& reply);
    // Write, then on success Read.
    int32_t Query(const std::string& command, std::string& reply);
    // viClear; then, unless identification is skipped, "*idn?" and its
    // reply read away (256 bytes at a time while the buffer comes back full).
    int32_t Clear();

    bool Connected() const { return connected_; }
    ViSession Session() const { return session_; }
    const std::string& ResourceName() const { return resourceName_; }
    bool SkipIdentification = false;
    std::string Terminator = "\n";

private:
    VisaLibrary* library_;
    ViSession session_ = 0;
    std::string resourceName_;
    bool connected_ = false;
};

} // namespace vexa
