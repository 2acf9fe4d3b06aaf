#pragma once
// Run-time binding of a shared library by the file name the program knows
// it by ("LifetimeQazPCI.DLL" is libLifetimeQazPCI.so beside the program):
// loads it, looks its entry points up by name and unloads it when the
// binding is destroyed.
//
// This is the one place where a library's failure becomes an exception:
// a library that cannot be loaded raises EDLLException, a missing entry
// point EDLLGetProcException, and Check turns an entry point's non-zero
// result code into EDLLException carrying the library, function and code.

#include "platform/Exceptions.h"

#include <cstdint>
#include <string>

// A library that cannot be loaded ("Could not find 'X.DLL'"), or a library
// call that failed (Check).
class EDLLException : public vexa::Exception {
public:
    explicit EDLLException(const std::string& message, std::string loaderError = {})
        : vexa::Exception(message), loaderError_(std::move(loaderError))
    {
    }
    // The system loader's own reason when loading failed, else empty.
    const std::string& LoaderError() const { return loaderError_; }

private:
    std::string loaderError_;
};

// A required entry point the library does not export
// ("Could not find function 'GetData' in X.DLL").
class EDLLGetProcException : public vexa::Exception {
public:
    using vexa::Exception::Exception;
};

class TDynamicDLL {
public:
    // Loads the library; EDLLException "Could not find '<fileName>'" when it
    // cannot be loaded. Derived constructors bind their entry points next;
    // when they raise, this destructor unloads the library again.
    explicit TDynamicDLL(const std::string& fileName);
    virtual ~TDynamicDLL();
    TDynamicDLL(const TDynamicDLL&) = delete;
    TDynamicDLL& operator=(const TDynamicDLL&) = delete;

    // The library file name as given ("LifetimeQazPCI.DLL").
    const std::string& FileName() const { return fileName_; }
    // The loader handle, nullptr when not loaded.
    void* Handle() const { return handle_; }

    // Address of an export; EDLLGetProcException when there is none.
    void* GetProc(const char* name) const;

    // Raises EDLLException naming the library, the entry point, the code and
    // its meaning when code is not 0.
    void Check(const char* entryPoint, int32_t code) const;

    // Meaning of a library result code; empty when unknown.
    virtual std::string ResultText(int32_t code) const;

protected:
    virtual void BindEntryPoints() = 0;

    // Binds a required entry point (EDLLGetProcException when missing).
    template <class F>
    void Bind(F& entry, const char* name) const
    {
        entry = reinterpret_cast<F>(GetProc(name));
    }

private:
    std::string fileName_;
    void* handle_ = nullptr;
};
