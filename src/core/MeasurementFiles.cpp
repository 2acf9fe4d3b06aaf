/*
 * Opens measurement files into plot windows and copies scans and containers. OpenMeasurementFiles
 * first peeks at the type code of every path and raises before loading anything if one is
 * unusable; then it loads each file through the class registered for its code. Loaded scans go
 * either into one joint container or into a window per file, after a try at map conversion. A
 * failure in this second stage is shown to the operator and skips that file.
 */
#include "core/MeasurementFiles.h"

#include "core/MeasurementClasses.h"
#include "core/PlotWindow.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "platform/UiService.h"

#include "core/FilePath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <new>

namespace vexa {

namespace {
MapConverter& mapConverter()
{
    // Function-local, so that a converter installed from another source file's static initialiser
    // finds it constructed.
    static MapConverter converter;
    return converter;
}

// Why a file failed to load, in the operator's words.
std::string loadFailure(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "Not enough memory for the data the file announces.";
    return e.what();
}

std::string fileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

std::string fileNameWithoutExtension(const std::string& path)
{
    const std::string name = fileName(path);
    // Only the last extension goes: "a.b.dat" gives "a.b", where fileNameBeforeFirstDot gives "a".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string fileNameBeforeFirstDot(const std::string& path)
{
    const std::string name = fileName(path);
    return name.substr(0, name.find('.'));
}

void setMapConverter(MapConverter converter)
{
    mapConverter() = std::move(converter);
}

} // namespace vexa

int32_t PeekTypeCode(vexa::NativeReader& file)
{
    // The code is the int32 right after the first newline. The position is put back only on
    // success; a file that ends early raises out of the read.
    const int64_t start = file.position();
    while (file.readByte() != '\n') {
    }
    const int32_t code = file.readInt32();
    file.seek(start);
    return code;
}

int32_t PeekFile(const std::string& path)
{
    // Looked at by its bytes: a name that is not valid UTF-8 has no QString.
    struct stat info {};
    // A directory counts as not found, like a path that stat can't reach.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return -2;
    // Devices, pipes and sockets are no measurement files (and opening a
    // pipe would wait for a writer).
    if (!S_ISREG(info.st_mode))
        return -1;
    QFile file;
    // A regular file that can't be opened raises instead of returning a code, so
    // OpenMeasurementFiles passes this error on with the path still in the list.
    if (!vexa::openFile(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EInOutError("Can't open " + vexa::textOfPath(path));
    vexa::NativeReader reader(file);
    if (reader.remaining() < 4)
        return -1;
    char magic[4];
    reader.readBytes(magic, 4);
    if (std::string(magic, 4) != vexa::kTypeMagic)
        return -1;
    try {
        return PeekTypeCode(reader);
    } catch (const EInOutError&) {
        return -1; // the magic alone, without a record after it
    }
}

std::vector<TMeasContainer*> OpenMeasurementFiles(std::vector<std::string>& paths, bool join)
{
    std::vector<int32_t> codes;
    for (size_t i = 0; i < paths.size(); ++i) {
        const int32_t code = PeekFile(paths[i]);
        // The negative results of PeekFile reach the error branches below only as long as no
        // container class is registered under -1 or -2.
        if (vexa::MeasurementClasses::containerClass(code)) {
            codes.push_back(code);
            continue;
        }
        // The text is taken before the erase, which shifts the later paths down. The offending
        // path leaves the caller's own list, so a repeated call can go on with the others.
        const std::string path = vexa::textOfPath(paths[i]);
        paths.erase(paths.begin() + static_cast<ptrdiff_t>(i));
        if (code == -2)
            throw EInOutError("File " + path + " File Not Found");
        if (code == -1)
            throw EInOutError("File " + path + " is not a valid measurement file");
        throw EInOutError("File " + path + " has an unknown measurement type " +
                          std::to_string(code) + ". It is not a valid measurement file.");
    }

    // Here codes holds one entry per path, in the same order. Files of differing codes open
    // separately even when join is set.
    const bool joining = join && paths.size() > 1 &&
                         std::all_of(codes.begin(), codes.end(),
                                     [&](int32_t c) { return c == codes.front(); });
    std::unique_ptr<TMeasContainer> joint;
    // Joined files of code 1500 keep that code; any other shared code gives a joint container of
    // code 1000.
    if (joining)
        joint = std::make_unique<TMeasContainer>("Multi Scan", codes.front() == 1500 ? 1500 : 1000,
                                                 "Multiple Scans");

    std::vector<TMeasContainer*> shown;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::unique_ptr<TMeasContainer> toShow;
        bool converted = false;
        try {
            const vexa::ContainerClassEntry* entry =
                vexa::MeasurementClasses::containerClass(codes[i]);
            std::unique_ptr<TMeasContainer> loaded = entry->create("", codes[i], "");
            loaded->LoadFromFile(paths[i]);
            if (joining) {
                // Taking index 0 until none is left moves the scans over in file order. A file
                // whose load throws never gets here and adds no scans.
                while (loaded->ScanCount() > 0)
                    joint->AddScan(loaded->ExtractScan(0));
                continue;
            }
            // A map container opens as it was stored: converting it again
            // would rename its scans and reset its own fields.
            std::unique_ptr<TMeasContainer> map;
            const auto& convert = vexa::mapConverter();
            // The converter may be unset, and it returns null when the scans form no map; in both
            // cases the loaded container itself is shown.
            if (convert && !dynamic_cast<const TMapContainer*>(loaded.get()))
                map = convert(*loaded);
            converted = map != nullptr;
            toShow = converted ? std::move(map) : std::move(loaded);
        } catch (const std::exception& e) {
            // Whatever a damaged file makes go wrong (a short read, memory
            // its counts asked for, a value no computation accepts) costs
            // that file only; the operator is told why.
            vexa::messageBox(QStringLiteral("File ") + vexa::pathToQString(paths[i]) +
                                 QStringLiteral(" failed to load.\n") + QString::fromLatin1(vexa::loadFailure(e)),
                             QStringLiteral("Load measurement"), vexa::MsgIcon::None,
                             vexa::MsgButtons::Ok);
            continue;
        }
        // Released only after the try block, so a container that fails while loading or converting
        // is still freed by its unique_ptr.
        TMeasContainer* container = toShow.release(); // owned by its window from here
        container->CreatePlotWindow();
        if (converted)
            container->Saved = true;
        shown.push_back(container);
    }

    if (joint) {
        // When every joined file failed, the empty joint container gets no window and the result
        // is empty.
        if (joint->ScanCount() > 0) {
            joint->CreatePlotWindow();
            shown.push_back(joint.release());
        }
    } else if (!shown.empty()) {
        // Just the last window opened is redrawn here, after all the files are loaded.
        shown.back()->GetPlotWindow()->Redraw();
    }
    return shown;
}

std::unique_ptr<TMeasurement> CopyScan(const TMeasurement& scan)
{
    // NewInstance supplies the object through the scan itself, so the caller needs no knowledge of
    // its class; Assign then carries the contents over.
    std::unique_ptr<TMeasurement> copy = scan.NewInstance();
    copy->Assign(scan);
    return copy;
}

std::unique_ptr<TMeasContainer> CopyContainer(const TMeasContainer& container)
{
    std::unique_ptr<TMeasContainer> copy = container.NewContainer(
        container.GetDescription(), container.GetTypeCode(), container.GetTypeName());
    copy->Assign(container);
    return copy;
}
