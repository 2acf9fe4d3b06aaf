/*
 * Works out the trace file's path anew for each write and opens and closes the file around it, so
 * no handle is kept between calls. A file that cannot be opened drops the text silently.
 */
#include "controllerlib/VorbTrace.h"

#include "controllerlib/VorbRegistry.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace vexa::vorb {

std::string tracePath()
{
    if (const char* dir = std::getenv("VEXA_TRACE_DIR"); dir && *dir)
        return std::string(dir) + "/Vorb.TXT";
    std::string root;
    // This must stay a read that does not trace: RegReadUWord notes a missing value through
    // WriteTrace, which would come back here without end.
    RegReadString("", "RootDir", root);
    while (!root.empty() && (root.back() == '/' || root.back() == '\\'))
        root.pop_back();
    if (root.empty())
        root = QDir::tempPath().toStdString();
    return root + "/Vorb.TXT";
}

namespace {

void writeText(const std::string& text, const char* mode)
{
    if (FILE* f = std::fopen(tracePath().c_str(), mode)) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

} // namespace

void CreateTrace(const std::string& text)
{
    writeText(text, "w");
}

void WriteTrace(const std::string& text, bool prefix, bool spacing)
{
    std::string line = prefix ? "\n" + text : text;
    if (spacing)
        line += "     \t";
    writeText(line, "a");
}

} // namespace vexa::vorb
