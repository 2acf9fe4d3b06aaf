/*
 * Turns the library names the program uses into paths beside the executable, and wraps the dl
 * calls so that a failure comes back as a return value with optional text. That text comes from
 * dlerror, which holds one pending message and clears it when read, so it is fetched right after
 * the failing call.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace vexa {

std::string executableFolder()
{
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string libraryFileName(const std::string& dllName)
{
    std::string base = dllName;
    const auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = base.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Another extension stays part of the name: "a.b.DLL" gives "liba.b.so", while "a.dat"
        // gives "liba.dat.so".
        if (ext == ".dll")
            base.resize(dot);
    }
    return executableFolder() + "/lib" + base + ".so";
}

void* loadLibrary(const std::string& path, std::string* error)
{
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* e = dlerror();
        *error = e ? e : "unknown error";
    }
    return handle;
}

void* getProcAddress(void* handle, const char* name, std::string* error)
{
    if (!handle) {
        if (error)
            *error = "no library loaded";
        return nullptr;
    }
    // Drops an older pending message, so that the one read below belongs to this lookup.
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol && error) {
        const char* e = dlerror();
        *error = e ? e : std::string("undefined symbol: ") + name;
    }
    return symbol;
}

bool freeLibrary(void* handle, std::string* error)
{
    if (!handle)
        return false;
    if (dlclose(handle) != 0) {
        if (error) {
            const char* e = dlerror();
            *error = e ? e : "unknown error";
        }
        return false;
    }
    return true;
}

} // namespace vexa
