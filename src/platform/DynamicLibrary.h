#pragma once
// Loading of shared libraries by the file name the program knows them by
// ("LifetimeQazPCI.DLL" is libLifetimeQazPCI.so in the executable's folder).

#include <string>

namespace vexa {

// Full path of the shared library for a library name as the program knows
// it: the extension (".DLL", any case) is dropped, "lib" prepended and ".so"
// appended, in the folder of the running executable.
std::string libraryFileName(const std::string& dllName);

// Folder of the running executable, without a trailing slash.
std::string executableFolder();

// dlopen wrapper: nullptr on failure, with the system's error text in
// *error when error is given.
void* loadLibrary(const std::string& path, std::string* error = nullptr);

// dlsym wrapper: nullptr when the symbol is missing, with the system's
// error text in *error when error is given.
void* getProcAddress(void* handle, const char* name, std::string* error = nullptr);

// dlclose wrapper; false on failure with the error text in *error.
bool freeLibrary(void* handle, std::string* error = nullptr);

} // namespace vexa
