#pragma once
// The plot window's commands on its measurement as a whole: saving it, its
// picture as an SVG file, on the clipboard and on the printer, the export,
// and splitting, extracting and joining its scans. The window keeps the
// documented names of these commands (Save, SaveAsDialog, MakeMetafile,
// Print1Click, PopUpSplitClick, ItemJoinVisibleClick, ...) and hands them
// to this class, which does the work; the view, cursor and zoom commands
// and the menus stay with the window. One per window, owned by it.

#include <QByteArray>
#include <QString>

class QPrinter;
class TMeasContainer;
class TPlot2DDlg;

namespace vexa {

class MainWindowPort;
class Plot2DEngine;

class PlotWindowCommands {
public:
    explicit PlotWindowCommands(TPlot2DDlg& window) : window_(window) {}

    // Saves the container to its file, else through SaveAs; true when the
    // container is saved afterwards.
    bool Save();
    // "Save As": a measurement file (".fl"/".fs") or an SVG picture; true
    // when something was saved.
    bool SaveAs();
    // The plot as an SVG picture of the given size (held to 1..10000).
    QByteArray Picture(int height, int width);
    // The picture in a file of width x height pixels; false (with a
    // message) when the file cannot be written.
    bool SavePicture(const QString& path, int width, int height);
    // "Metafile Properties", then the picture in the file on OK.
    bool SavePicture(const QString& path);
    // The 2-D, contour and 2F views: the picture and a bitmap on the
    // clipboard.
    void CopyToClipboard();
    // The plot on the printer with the window's print settings.
    void PrintPlot(QPrinter& printer);
    // "&Print...": the print form (2-D and 2F views) or the printer
    // dialog, then the plot on the printer.
    void Print(QPrinter& printer);
    void Export();
    void Extract();
    void Split();
    // The scans of the visible plot windows in a new window; the new
    // container (or its map), nullptr when nothing joined.
    TMeasContainer* JoinVisible();
    // Every plot window closes, the last first, each asking its question.
    void CloseAll();

private:
    TMeasContainer& container();
    Plot2DEngine& engine();
    // The window options that split, extract and join follow.
    static bool windowOption(const char* name);
    // A source window closes without the save question.

    TPlot2DDlg& window_;
};

} // namespace vexa
