/*
 * Pins how a program's library name becomes the path of a shared library beside the executable,
 * and how loading, symbol lookup and release report their failures. The first test works on names
 * alone; the second takes a library through load, lookup and release, then asks for things that do
 * not exist. Failure comes back as null or false, with the reason in an optional error string.
 */
#include "platform/DynamicLibrary.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>

using namespace vexa;
using testing::HasSubstr;

TEST(DynamicLibrary, ProgramNamesMapToSharedLibrariesBesideTheExecutable)
{
    const std::string folder = executableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    // A folder goes at either kind of slash and a final .dll goes in any case: "Card.v2.DLL" gives
    // "libCard.v2.so", but "Notes.txt" keeps its ending.
    const struct {
        const char* dllName;
        const char* file;
    } cases[] = {
        {"LifetimeQazPCI.DLL", "libLifetimeQazPCI.so"},
        {"Wemb.dll", "libWemb.so"},
        {"Vorb.Dll", "libVorb.so"},
        {"Fitvane", "libFitvane.so"},
        {"C:\\Program Files\\Vexa\\Wemb.DLL", "libWemb.so"},
        {"/opt/vexa/Wemb.DLL", "libWemb.so"},
        {"Card.v2.DLL", "libCard.v2.so"},
        {"Notes.txt", "libNotes.txt.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dllName);
        EXPECT_EQ(libraryFileName(c.dllName), folder + "/" + c.file);
    }
}

TEST(DynamicLibrary, LoadsFindsSymbolsAndReportsWhatIsMissing)
{
    std::string error;
    void* lib = loadLibrary(libraryFileName("vexatestlib.DLL"), &error);
    ASSERT_NE(lib, nullptr) << error;
    using Answer = int (*)(int);
    const auto answer = reinterpret_cast<Answer>(getProcAddress(lib, "VexaTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(20), 41);

    EXPECT_EQ(getProcAddress(lib, "NoSuchFunction", &error), nullptr);
    EXPECT_THAT(error, HasSubstr("NoSuchFunction"));
    EXPECT_TRUE(freeLibrary(lib, &error)) << error;

    const std::string missing = libraryFileName("NoSuchLibrary.DLL");
    error.clear();
    EXPECT_EQ(loadLibrary(missing, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(missing));
    EXPECT_THAT(error, HasSubstr(std::strerror(ENOENT)));
    EXPECT_EQ(getProcAddress(nullptr, "VexaTestAnswer"), nullptr);
    EXPECT_FALSE(freeLibrary(nullptr));
}
