/*
 * Browses folders for measurement files and shows what the selected one contains before it is
 * opened. SetFolder refills the folder and file lists and ends in ShowProperties; a change of the
 * current row leads there too. ShowProperties fills the labels in two stages, first the facts of
 * the file system, then the summary that the file services read from the container. It also
 * records the path in shownPath_, which Quick Open hands to the same services, so the button opens
 * the file whose properties are on show.
 */
#include "shell/TFormFileInformation.h"

#include "shell/ShellServices.h"
#include "shell/TQAZAppForm.h"

#include "core/FilePath.h"
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Container codes whose summary is shown in full. ShowProperties answers a code missing here with
// the problem text, even when the file services could describe it.
const int kKnownCodes[] = {1000, 1100, 1200, 1300, 1400, 1500, 1501, 1502, 1510, 1520};

// A label that reports clicks (the file size toggles bytes / KB).
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        if (onClick && e->button() == Qt::LeftButton)
            onClick();
    }
};

} // namespace

// Kinds count from 1, so kind 1 reads names[0] and kind 8 the last entry; 0 or 9 gives "Unknown"
// instead of reading outside the table.
QString TFormFileInformation::PlotKindName(int plotKind)
{
    static const char* const names[] = {"MEAS_SPECTRAL",       "MEAS_LIFETIME",   "MEAS_KINETIC",
                                        "MEAS_SPEC_ANISO",     "MEAS_FIT_PLOTS",  "MEAS_TIME_RES_ANISO",
                                        "MEAS_TR_ANISO_FIT",   "MEAS_TEMPERATURE"};
    return plotKind >= 1 && plotKind <= 8 ? names[plotKind - 1] : "Unknown";
}

// Adds a caption and an empty value label as the next grid row. The value named LabelFileSize
// becomes a ClickLabel, which the constructor's cast relies on. Needs props_ to exist, and
// advances propRow_, which the constructor goes on counting for the rows below.
QLabel* TFormFileInformation::addProperty(const char* labelName, const char* caption, const char* valueName)
{
    auto* l = new QLabel(caption, this);
    l->setObjectName(labelName);
    QLabel* v = std::string(valueName) == "LabelFileSize" ? new ClickLabel(this) : new QLabel(this);
    v->setObjectName(valueName);
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    props_->addWidget(l, propRow_, 0);
    props_->addWidget(v, propRow_, 1);
    ++propRow_;
    return v;
}

// files is kept by reference and must outlive the dialog. SetFolder runs last because it writes to
// the lists and labels built before it.
TFormFileInformation::TFormFileInformation(vexa::MeasurementFileServices& files, QWidget* owner,
                                           const QString& folder)
    : QDialog(owner), fileServices_(files)
{
    setObjectName("FormFileInformation");
    setWindowTitle("File Information");

    drives_ = new QComboBox(this);
    drives_->setObjectName("DriveComboBox1");
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            drives_->addItem(s.rootPath());
    folders_ = new QListWidget(this);
    folders_->setObjectName("DirectoryListBox");
    labelFolder_ = new QLabel(this);
    labelFolder_->setObjectName("LabelFolder");
    labelFolder_->setWordWrap(true);
    files_ = new QListWidget(this);
    files_->setObjectName("FileListBox");

    auto* left = new QVBoxLayout;
    auto caption = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    left->addWidget(caption("Label5", "Drives"));
    left->addWidget(drives_);
    left->addWidget(caption("Label3", "Folders"));
    left->addWidget(folders_);
    left->addWidget(caption("Label1", "Current Folder"));
    left->addWidget(labelFolder_);
    left->addWidget(caption("LabelFiles", "Files"));
    left->addWidget(files_);

    auto* group = new QGroupBox("Properties", this);
    group->setObjectName("GroupBox1");
    props_ = new QGridLayout(group);
    labelType_ = addProperty("Label10", "Type of Container", "LabelType");
    labelNoOfScans_ = addProperty("Label11", "Number of Scans", "LabelNoOfScans");
    labelFilename_ = addProperty("Label12", "Filename", "LabelFilename");
    labelDescription_ = addProperty("Label4", "Description", "LabelDescription");
    labelFileSize_ = addProperty("Label2", "File Size", "LabelFileSize");
    labelLastModified_ = addProperty("Label7", "Last Modified", "LabelLastModified");
    labelInternalType_ = addProperty("Label6", "Internal Type", "LabelInternalType");
    labelClassName_ = addProperty("Label8", "Class Name", "LabelClassName");
    props_->addWidget(caption("Label9", "Scan Class Names"), propRow_++, 0, 1, 2);
    classes_ = new QListWidget(group);
    classes_->setObjectName("ClassListBox");
    props_->addWidget(classes_, propRow_++, 0, 1, 2);
    static_cast<ClickLabel*>(labelFileSize_)->onClick = [this] { LabelFileSizeClick(); };

    auto* open = new QPushButton("Quick &Open", this);
    open->setObjectName("ButtonOpen");
    open->setDefault(true);
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("Button1");
    connect(open, &QPushButton::clicked, this, [this] { ButtonOpenClick(); });
    connect(close, &QPushButton::clicked, this, [this] { done(2); });

    auto* right = new QVBoxLayout;
    right->addWidget(group, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(open);
    buttons->addWidget(close);
    right->addLayout(buttons);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right, 2);

    // activated reports only the user's choice, so SetFolder can set the current drive itself
    // without being called again.
    connect(drives_, &QComboBox::activated, this, [this](int i) { SetFolder(drives_->itemText(i)); });
    connect(folders_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The ".." entry needs no case of its own: from /data/run it gives /data/run/.., which
        // SetFolder cleans to /data.
        SetFolder(QDir(folder_).absoluteFilePath(item->text()));
    });
    connect(files_, &QListWidget::currentRowChanged, this, [this] { ShowProperties(); });

    SetFolder(folder); // shows the properties of the first file
}

void TFormFileInformation::SetFolder(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        dir = QDir::current();
    folder_ = QDir::cleanPath(dir.absolutePath());
    labelFolder_->setText(folder_);
    // The drive of the folder: the longest mount root that holds it.
    int best = -1, bestLen = -1;
    for (int i = 0; i < drives_->count(); ++i) {
        const QString root = drives_->itemText(i);
        // With roots / and /media/usb, the folder /media/usb/run matches both; the length of 10
        // beats 1, so the second is chosen whatever the order.
        if (folder_.startsWith(root) && root.size() > bestLen) {
            best = i;
            bestLen = static_cast<int>(root.size());
        }
    }
    if (best >= 0)
        drives_->setCurrentIndex(best);
    folders_->clear();
    if (!dir.isRoot())
        folders_->addItem("..");
    folders_->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    // Clearing and refilling would emit currentRowChanged and read files on the way; with the
    // signals blocked, the one call at the end does it once.
    const QSignalBlocker block(files_);
    files_->clear();
    files_->addItems(dir.entryList({"*.fs", "*.fl"}, QDir::Files, QDir::Name | QDir::IgnoreCase));
    files_->setCurrentRow(files_->count() > 0 ? 0 : -1);
    ShowProperties();
}

// Works on the folder now listed. A new current item brings up its properties through
// currentRowChanged; an unknown name returns false and leaves the selection alone.
bool TFormFileInformation::SelectFile(const QString& fileName)
{
    const auto found = files_->findItems(fileName, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    files_->setCurrentItem(found.first());
    return true;
}

void TFormFileInformation::showFileFacts(const QString& path)
{
    const QFileInfo info(path);
    labelFilename_->setText(info.fileName());
    const qint64 size = info.size();
    // Whole KB, rounded down: 2047 bytes show as 1 KB and 1023 as 0 KB.
    labelFileSize_->setText(sizeInKB_ ? QString::number(size / 1024) + " KB"
                                      : QString::number(size) + " Bytes");
    // The C locale keeps day and month names English whatever the system's language.
    labelLastModified_->setText(
        QLocale::c().toString(info.lastModified(), "dddd, MMMM d, yyyy, hh:mm AP"));
    // Reset here because ShowProperties may return before it fills them.
    for (QLabel* l : {labelNoOfScans_, labelInternalType_, labelType_, labelDescription_, labelClassName_})
        l->setText("n/a");
    classes_->clear();
}

void TFormFileInformation::ShowProperties()
{
    QListWidgetItem* current = files_->currentItem();
    if (!current) {
        // An empty path makes Quick Open do nothing.
        shownPath_.clear();
        labelFilename_->setText("none");
        for (QLabel* l : {labelFileSize_, labelLastModified_, labelNoOfScans_, labelInternalType_,
                          labelType_, labelDescription_, labelClassName_})
            l->setText("n/a");
        classes_->clear();
        return;
    }
    shownPath_ = QDir(folder_).absoluteFilePath(current->text());
    // Name, size and date first, so that a file that fails to load leaves
    // no labels of the file shown before.
    showFileFacts(shownPath_);
    vexa::FileSummary summary;
    try {
        summary = fileServices_.DescribeMeasurementFile(vexa::pathFromQString(shownPath_));
    } catch (const std::exception& e) {
        vexa::reportException(e);
        return;
    }
    // Not a measurement file: the fields stay n/a. A missing file (-2) goes on to the problem text
    // below, as -2 is not in the table.
    if (summary.typeCode == -1)
        return;
    if (std::find(std::begin(kKnownCodes), std::end(kKnownCodes), summary.typeCode) == std::end(kKnownCodes)) {
        labelDescription_->setText(
            "There where problems loading this file. It could be corrupt or it isn't a measurement file.");
        return;
    }
    labelNoOfScans_->setText(QString::number(summary.scanCount));
    // The summary's strings are taken as Latin-1, so bytes above 127 become one character each.
    labelInternalType_->setText(QString::fromLatin1(summary.typeName));
    labelType_->setText(PlotKindName(summary.plotKind));
    labelDescription_->setText(QString::fromLatin1(summary.description));
    labelClassName_->setText(QString::fromLatin1(summary.className));
    for (const std::string& c : summary.scanClassNames)
        classes_->addItem(QString::fromLatin1(c));
}

// Runs the whole of ShowProperties again, so the file is also read anew for each toggle.
void TFormFileInformation::LabelFileSizeClick()
{
    sizeInKB_ = !sizeInKB_;
    ShowProperties();
}

void TFormFileInformation::ButtonOpenClick()
{
    if (shownPath_.isEmpty())
        return;
    try {
        fileServices_.OpenMeasurementFiles({vexa::pathFromQString(shownPath_)}, false);
    } catch (const std::exception& e) {
        vexa::reportException(e);
        raise();
        return;
    }
    // Opening leaves the Window menus to the caller, so the active window's is rebuilt here. An
    // owner that is not the main window, or no active plot window, skips both calls.
    if (auto* main = qobject_cast<TQAZAppForm*>(parentWidget()))
        if (vexa::ShellPlotWindow* w = main->ActivePlotWindow()) {
            w->CreateChildWindowItems();
            w->SuppressSavePrompt();
        }
    raise();
    activateWindow();
}
