/*
 * Turns a library file name into a loaded handle, hands out export addresses from it, and gives
 * the handle back on destruction. The constructor either leaves a non-null handle or throws, so
 * GetProc needs no null test of its own.
 */
#include "hardware/TDynamicDLL.h"

#include "platform/DynamicLibrary.h"


TDynamicDLL::TDynamicDLL(const std::string& fileName) : fileName_(fileName)
{
    std::string error;
    handle_ = vexa::loadLibrary(vexa::libraryFileName(fileName_), &error);
    if (!handle_)
        throw EDLLException("Could not find '" + fileName_ + "'", error);
}

TDynamicDLL::~TDynamicDLL()
{
    if (handle_)
        vexa::freeLibrary(handle_);
}

void* TDynamicDLL::GetProc(const char* name) const
{
    void* p = vexa::getProcAddress(handle_, name);
    if (!p)
        throw EDLLGetProcException("Could not find function '" + std::string(name) + "' in "
                                   + fileName_);
    return p;
}

// The empty base answer makes Check report the bare code; a derived class overrides this to add a
// meaning.
std::string TDynamicDLL::ResultText(int32_t) const
{
    return {};
}

void TDynamicDLL::Check(const char* entryPoint, int32_t code) const
{
    if (code == 0)
        return;
    std::string message = std::string(entryPoint) + " in " + fileName_ + " failed with code "
                          + std::to_string(code);
    const std::string text = ResultText(code);
    if (!text.empty())
        message += ": " + text;
    throw EDLLException(message);
}
