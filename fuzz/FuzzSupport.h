#pragma once
// What the fuzz targets share: a message service that answers every box
// with its first button, plot windows that only own their containers, and
// a scratch folder (in memory when /dev/shm exists) for the files a reader
// needs a path for. A target calls setUp() once.

#include "core/PlotWindow.h"
#include "core/TMeasContainer.h"
#include "platform/Locale.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa::fuzz {

class QuietUi : public UiService {
public:
    int messageBox(const MessageBoxCall& call) override
    {
        ++messages;
        last = call.text;
        if (onMessage)
            onMessage(call.text);
        return 1;
    }
    void beep(BeepType) override {}
    std::optional<QString> openFileName(const FileDialogCall&) override { return std::nullopt; }
    std::optional<QStringList> openFileNames(const FileDialogCall&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FileDialogCall&) override { return std::nullopt; }
    std::optional<QString> folderName(const FileDialogCall&) override { return std::nullopt; }
    std::optional<uint32_t> chooseColour(uint32_t) override { return std::nullopt; }
    std::optional<FontChoice> chooseFont(const FontChoice&) override { return std::nullopt; }
    bool choosePrinter(QPrinter&) override { return false; }
    int messages = 0;
    QString last; // the text of the latest box
    // Set by a target that checks what it was told: sees each box's text.
    std::function<void(const QString&)> onMessage;
};

inline QuietUi& quietUi()
{
    static QuietUi ui;
    return ui;
}

// Ends the run on a broken promise, with the reason and the latest message
// for whoever reads the finding.
[[noreturn]] inline void fail(const char* why)
{
    std::fprintf(stderr, "fuzz oracle: %s\nlatest message: %s\n", why, quietUi().last.toLocal8Bit().constData());
    std::abort();
}

class OwningWindow : public PlotWindow {
public:
    explicit OwningWindow(TMeasContainer& c) : container(&c) {}
    void SetCaption(const std::string&) override {}
    void InitTrace(int, const std::string&, int, float, float) override {}
    void SetTraceLabel(int, const std::string&) override {}
    void AddTrace(int, const float*, const std::string&, int, float, float) override {}
    void InsertTrace(int, const float*, const std::string&, int, float, float) override {}
    void LoadTraces() override {}
    void SetupAxes() override {}
    void SetLiveMode() override {}
    void EraseAnnotation() override {}
    void DrawAnnotation() override {}
    void Redraw() override {}
    void PrepareScanPass(int, int, int) override {}
    void EndScanPass(int, int) override {}
    bool Closed() const override { return false; }
    std::unique_ptr<TMeasContainer> container;
};

// Keeps the windows of one input; clear() frees them and their containers.
class Windows : public PlotWindowFactory {
public:
    PlotWindow* CreatePlotWindow(PlotWindowKind, TMeasContainer& c, const std::string&, bool) override
    {
        windows.push_back(std::make_unique<OwningWindow>(c));
        return windows.back().get();
    }
    void clear() { windows.clear(); }
    std::vector<std::unique_ptr<OwningWindow>> windows;
};

inline Windows& windows()
{
    static Windows w;
    return w;
}

inline const QString& scratchFolder()
{
    static const QTemporaryDir dir(QDir("/dev/shm").exists() ? "/dev/shm/vexa-fuzz-XXXXXX"
                                                             : QDir::tempPath() + "/vexa-fuzz-XXXXXX");
    static const QString path = dir.path();
    return path;
}

// A file of the scratch folder holding the bytes; returns its path.
inline std::string writeScratch(const char* name, const uint8_t* data, size_t size)
{
    const QString path = scratchFolder() + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
    return path.toStdString();
}

inline std::string readScratch(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// The program's C numeric locale, the registry in the scratch folder, the
// quiet message service and the plot windows.
inline void setUp()
{
    static int argc = 1;
    static char name[] = "vexa-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    initNumericLocale();
    qputenv("VEXA_REGISTRY_DIR", (scratchFolder() + "/registry").toLocal8Bit());
    installUi(&quietUi());
    installPlotWindowFactory(&windows());
}

// A plain reading of the native file's layout, for the oracles that check
// what a reader took against the bytes: little-endian fields one after the
// other; any read past the end ends the parse.
class PlainFields {
public:
    PlainFields(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool skip(size_t n)
    {
        if (size_t(end_ - p_) < n)
            return false;
        p_ += n;
        return true;
    }
    template <class T> std::optional<T> get()
    {
        T v;
        if (size_t(end_ - p_) < sizeof v)
            return std::nullopt;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    bool nulString(std::string* text = nullptr)
    {
        const void* nul = std::memchr(p_, 0, size_t(end_ - p_));
        if (!nul)
            return false;
        const size_t n = size_t(static_cast<const uint8_t*>(nul) - p_);
        if (text)
            text->assign(reinterpret_cast<const char*>(p_), n);
        return skip(n + 1);
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// The measurement record's common part: type, line end, code, comment,
// header size, version, x range, x title and unit, y range, y title.
inline std::optional<int32_t> plainMeasurement(PlainFields& f, float* start, float* stop)
{
    if (!f.nulString() || !f.skip(2))
        return std::nullopt;
    const auto code = f.get<int32_t>();
    if (!code || !f.nulString() || !f.skip(8))
        return std::nullopt;
    const auto x0 = f.get<float>();
    const auto x1 = f.get<float>();
    if (!x1 || !f.nulString() || !f.nulString() || !f.skip(8) || !f.nulString())
        return std::nullopt;
    *start = *x0;
    *stop = *x1;
    return code;
}

} // namespace vexa::fuzz
