/*
 * Owns a set of scans together with the file they are stored in and the plot window that shows
 * them. Loading goes from LoadFromFile through the virtual ReadHeader to ReadScans, which picks a
 * class by each record's type code and adds what it read. Saving goes from SaveAs or Save through
 * WriteFile to writeRecords, which replaces the target only once the new content is complete.
 * Stored values that are not finite are kept and told in one message after loading. A shared
 * registry gives each recovery file a single holder, which deletes it after a successful save or
 * on destruction.
 */
#include "core/TMeasContainer.h"

#include "core/MeasurementClasses.h"
#include "core/MeasurementFiles.h"
#include "core/NumberFormat.h"
#include "core/PlotWindow.h"
#include "core/StoredReals.h"
#include "core/TAnisoContainer.h"
#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "core/TLpScans.h"
#include "core/TScan.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"

#include "core/FilePath.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <typeinfo>

#include <unistd.h>

namespace {
// Both codes create the same plain class; the code alone tells a spectral container from a
// lifetime one, as IsSpectralContainer and CanJoinTypeCode do.
const vexa::ContainerClassRegistration<TMeasContainer> spectralContainers(1000);
const vexa::ContainerClassRegistration<TMeasContainer> timeContainers(1500);

// Which container holds each recovery file (GUI thread only).
std::map<std::string, TMeasContainer*>& recoveryHolders()
{
    // Created at the first call, so it does not depend on the order in which static objects are
    // set up. The pointers own nothing: a container has to take its entries out before it dies,
    // which its destructor does through deleteRecoveryFiles.
    static std::map<std::string, TMeasContainer*> holders;
    return holders;
}
}

TMeasContainer::TMeasContainer(const std::string& name, int32_t typeCode,
                               const std::string& typeName)
    : TMeasurement(name, typeCode, typeName, 0)
{
    FYMin = 0;
    FYMax = 100.0f;
}

TMeasContainer::~TMeasContainer()
{
    // This removes the files from the disk as well as from the registry. Recovery files that
    // should outlive the container must be given up with ReleaseRecoveryFiles first.
    deleteRecoveryFiles();
}

void TMeasContainer::HoldRecoveryFile(const std::string& path)
{
    if (path.empty())
        return;
    // For a path not yet known, the subscript adds an entry holding null, which the assignment
    // below fills.
    TMeasContainer*& holder = recoveryHolders()[path];
    // The former holder must forget the path, or it would delete the file under the new holder
    // when it is saved or destroyed.
    if (holder && holder != this)
        std::erase(holder->FRecoveryFiles, path);
    holder = this;
    if (std::find(FRecoveryFiles.begin(), FRecoveryFiles.end(), path) == FRecoveryFiles.end())
        FRecoveryFiles.push_back(path);
}

// Gives up the files without deleting them: they stay on the disk, and neither the destructor nor
// a later save touches them.
void TMeasContainer::ReleaseRecoveryFiles()
{
    for (const std::string& path : FRecoveryFiles)
        recoveryHolders().erase(path);
    FRecoveryFiles.clear();
}

// Only the bookkeeping changes here; no file is renamed. A path that no container holds is
// ignored, and an empty new path just ends the holding.
void TMeasContainer::MoveRecoveryFile(const std::string& from, const std::string& to)
{
    const auto it = recoveryHolders().find(from);
    if (it == recoveryHolders().end())
        return;
    // The pointer is taken out before the erase, which makes the iterator invalid.
    TMeasContainer* holder = it->second;
    recoveryHolders().erase(it);
    std::erase(holder->FRecoveryFiles, from);
    if (!to.empty())
        holder->HoldRecoveryFile(to);
}

void TMeasContainer::deleteRecoveryFiles(const std::string& keep)
{
    // The list is emptied before any file is removed, so the container no longer names a file that
    // is already gone.
    const std::vector<std::string> files = std::move(FRecoveryFiles);
    FRecoveryFiles.clear();
    for (const std::string& path : files) {
        recoveryHolders().erase(path);
        // The file to keep is one just saved over its own recovery path: deleting it would destroy
        // the fresh save. It still leaves the registry, so it is an ordinary file from then on.
        if (path != keep)
            QFile::remove(vexa::pathToQString(path));
    }
}

std::unique_ptr<TMeasContainer> TMeasContainer::NewContainer(const std::string& name,
                                                             int32_t typeCode,
                                                             const std::string& typeName) const
{
    return std::make_unique<TMeasContainer>(name, typeCode, typeName);
}

// Goes through the virtual NewContainer, so a derived container gets an instance of its own class
// without overriding this as well.
std::unique_ptr<TMeasurement> TMeasContainer::NewInstance() const
{
    return NewContainer("", 0, "");
}

void TMeasContainer::SetDescription(const std::string& text)
{
    TMeasurement::SetDescription(text);
    if (FPlotWindow)
        FPlotWindow->SetCaption(FDescription);
}

void TMeasContainer::SetTypeName(const std::string& name)
{
    TMeasurement::SetTypeName(name);
    if (FPlotWindow)
        FPlotWindow->SetCaption(FDescription);
}

void TMeasContainer::UpdateYRange()
{
    // Infinite sentinels: any stored range, however large, takes their place.
    FYMin = std::numeric_limits<float>::infinity();
    FYMax = -std::numeric_limits<float>::infinity();
    for (const auto& m : FScans) {
        // Members that are not single measurements do not count. If none is left, the range stays
        // inverted at +infinity .. -infinity, the mark of an empty container that NonFiniteFields
        // accepts.
        if (dynamic_cast<const TSingleMeas*>(m.get())) {
            // The argument order matters: std::min and std::max return their first argument when
            // the second is NaN, so a scan without a usable range leaves the range found so far
            // unchanged.
            FYMin = std::min(FYMin, m->GetYMin());
            FYMax = std::max(FYMax, m->GetYMax());
        }
    }
}

void TMeasContainer::NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const
{
    if (!std::isfinite(FXMin))
        out.emplace_back("x minimum", FXMin);
    if (!std::isfinite(FXMax))
        out.emplace_back("x maximum", FXMax);
    // A minimum of +infinity or a maximum of -infinity is the mark UpdateYRange leaves for no
    // scans, so only NaN and the opposite infinity are told. The x range starts from finite
    // limits, so there any non-finite value is told.
    if (std::isnan(FYMin) || FYMin == -std::numeric_limits<float>::infinity())
        out.emplace_back("y minimum", FYMin);
    if (std::isnan(FYMax) || FYMax == std::numeric_limits<float>::infinity())
        out.emplace_back("y maximum", FYMax);
}

int32_t TMeasContainer::HeaderSize() const
{
    // The container version and the scan count, 4 bytes each.
    return TMeasurement::HeaderSize() + 8;
}

void TMeasContainer::ReadHeader(vexa::NativeReader& file, int32_t& scanCount)
{
    TMeasurement::ReadFromFile(file);
    FContainerVersion = file.readInt32();
    scanCount = file.readInt32();
    // A negative count would open as an empty, saved container that a Save
    // could then write over the damaged file.
    if (scanCount < 0)
        throw EInOutError("Invalid scan count");
}

// The count has to be the number of records that follow, because ReadScans reads exactly that
// many. writeRecords passes the same number to WriteScans.
void TMeasContainer::WriteHeader(vexa::NativeWriter& file, int32_t scanCount)
{
    TMeasurement::WriteToFile(file);
    file.writeInt32(FContainerVersion);
    file.writeInt32(scanCount);
}

void TMeasContainer::AddScanAndShow(std::unique_ptr<TMeasurement> scan)
{
    // The pointer stays usable after the move below, since only the ownership passes to FScans and
    // the object itself stays where it is.
    TMeasurement* added = scan.get();
    AddScan(std::move(scan));
    UpdateXRange();
    if (FPlotWindow) {
        FPlotWindow->SetLiveMode();
    } else {
        vexa::PlotWindowKind kind = vexa::PlotWindowKind::Spectral;
        // The first scan's family chooses the kind of window here, while CreatePlotWindow goes by
        // the container's type code.
        if (added->Family() == vexa::ScanFamily::TimeScan)
            kind = vexa::PlotWindowKind::Lifetime;
        FPlotWindow = vexa::plotWindowFactory().CreatePlotWindow(kind, *this, FDescription, true);
        FPlotWindow->SetupAxes();
    }
    // The scan was appended, so its trace has the last index. A measurement that is not a TScan
    // has no points or step to announce and gets no trace.
    if (const auto* s = dynamic_cast<const TScan*>(added))
        FPlotWindow->InitTrace(ScanCount() - 1, s->GetDescription(), s->GetPointCount(),
                               s->GetStep(), s->GetXMin());
}

void TMeasContainer::LoadFromFile(const std::string& path)
{
    if (path.empty())
        return;
    SetDescription(vexa::descriptionOfPath(vexa::fileNameWithoutExtension(path)));
    // The file state is set before the records are read because ReadScans takes it back when it
    // meets an unknown record. Set afterwards, it would let a Save overwrite a file that was only
    // partly read.
    FFileName = path;
    Saved = true;
    HasFile = true;
    QFile file;
    // Cleared first, so that an older error is not taken for the reason of this one. If it is
    // still 0 after the failure, the text comes from Qt instead.
    errno = 0;
    if (!vexa::openFile(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        throw EInOutError(err ? std::strerror(err) : file.errorString().toStdString(),
                          vexa::osCodeFromErrno(err));
    }
    vexa::NativeReader reader(file);
    int32_t count = 0;
    ReadHeader(reader, count);
    // The header's own values, before the scans read replace its ranges.
    std::vector<std::pair<std::string, float>> header;
    vexa::NonFiniteStoredReals(*this, header);
    // The infinite y range stands for no scans: with scans it is damage.
    if (count > 0 && FYMin == std::numeric_limits<float>::infinity())
        header.emplace_back("y minimum", FYMin);
    if (count > 0 && FYMax == -std::numeric_limits<float>::infinity())
        header.emplace_back("y maximum", FYMax);
    // The header was read as this class's; a code that makes another class
    // would be saved as a file of that code with this class's header.
    const vexa::ContainerClassEntry* entry = vexa::MeasurementClasses::containerClass(FTypeCode);
    // The classes must be identical, not just related. A TMapContainer that met code 1400 would
    // have left the 12 further header bytes of that class unread and taken them for the first
    // scan. The object created here serves only the comparison.
    if (!entry || typeid(*entry->create("", FTypeCode, "")) != typeid(*this))
        throw EInOutError("Damaged file: container code " + std::to_string(FTypeCode) +
                          " is not of this container's class");
    const std::vector<std::pair<std::string, float>> rising = ReadScans(reader, count);
    ReportLoadWarnings(path, header);
    // The scans turned round get a message of their own, after the one for values that are not
    // finite.
    if (rising.empty())
        return;
    std::string report;
    for (const auto& [name, step] : rising)
        report += "\nScan '" + name + "': step " + vexa::Format("%g", double(step)) + ".";
    vexa::messageBox(QStringLiteral("File ") + vexa::pathToQString(path) +
                         QStringLiteral(" holds scans whose axis falls (a negative step). Their points are shown "
                                        "in rising order, each at its x, and a Save stores them so.") +
                         QString::fromLatin1(report),
                     QStringLiteral("Load measurement"), vexa::MsgIcon::Warning, vexa::MsgButtons::Ok);
}

void TMeasContainer::ReportLoadWarnings(const std::string& path,
                                        const std::vector<std::pair<std::string, float>>& header) const
{
    std::vector<const TMeasurement*> scans;
    for (const auto& m : FScans)
        scans.push_back(m.get());
    // The header values go along separately, because the container's own ranges may have changed
    // since the header was read.
    vexa::ReportNonFiniteValues(path, scans, "Load measurement", header);
}

namespace {

using Fields = std::vector<std::pair<std::string, float>>;

void real(const std::string& name, float value, Fields& out)
{
    // The name is put into a sentence later, "the ... is nan", so it has to read as a noun phrase
    // without an article.
    if (!std::isfinite(value))
        out.emplace_back(name, value);
}

void arm(const std::string& name, const TArmSettings& a, Fields& out)
{
    real(name + " polariser angle", a.PolAngle, out);
    real(name + " slit", a.Slit, out);
    // Only some arms carry a wavelength; for the others nothing is told about it.
    if (const auto* wave = dynamic_cast<const TWaveArmSettings*>(&a))
        real(name + " wavelength", wave->Wavelength, out);
}

void parameter(const std::string& name, const TFitParameter& p, Fields& out)
{
    real(name, p.Value, out);
    real(name + " deviation", p.StdDev, out);
}

void pumpAndProbe(const TWaveArmSettings& probeArm, const TLpProbeProp& probe, const TLpPumpProp& pump, Fields& out)
{
    arm("probe arm", probeArm, out);
    real("probe frequency", probe.ProbeFrequencyHz, out);
    real("probe shutter frequency", probe.ShutterFrequencyHz, out);
    real("flash frequency", pump.FlashFrequencyHz, out);
    real("Q-switch frequency", pump.QSwitchFrequencyHz, out);
    real("pump shutter frequency", pump.ShutterFrequencyHz, out);
}

} // namespace

void vexa::NonFiniteStoredReals(const TMeasurement& m, std::vector<std::pair<std::string, float>>& out)
{
    // The virtual call covers what a class tells about itself. The tests below are separate ifs,
    // not a chain, so an object that passes several casts has the fields of each told. A class
    // that gains a stored real needs it added in one of the two places, or damage to it goes
    // unmentioned.
    m.NonFiniteFields(out);
    // The records the classes hold, each told by the record's own fields.
    if (const auto* s = dynamic_cast<const TScan*>(&m)) {
        // NaN is the range of data without a finite value, and nothing else.
        const vexa::FloatArray& data = s->Data();
        // A scan with no finite value at all may have a NaN range; with even one finite value, a
        // NaN limit is damage and is told.
        if (std::any_of(data.begin(), data.end(), [](float v) { return std::isfinite(v); })) {
            if (std::isnan(s->GetYMin()))
                out.emplace_back("y minimum", s->GetYMin());
            if (std::isnan(s->GetYMax()))
                out.emplace_back("y maximum", s->GetYMax());
        }
    }
    if (const auto* f = dynamic_cast<const TFixedWaveScan*>(&m)) {
        arm("excitation arm", f->GetExArmSettings(), out);
        arm("emission arm", f->GetEmArmSettings(), out);
        real("excitation correction factor", f->GetExFactor(), out);
        real("emission correction factor", f->GetEmFactor(), out);
    }
    if (const auto* a = dynamic_cast<const TTimeAnisoScan*>(&m))
        real("G factor", a->GetGFactor(), out);
    if (const auto* lp = dynamic_cast<const TLpTimeScan*>(&m))
        pumpAndProbe(lp->ProbeArm(), lp->Probe(), lp->Pump(), out);
    if (const auto* s = dynamic_cast<const TSpectralScan*>(&m))
        arm("scan arm", s->GetArmSettings(), out);
    if (const auto* e = dynamic_cast<const TExEmSpectralScan*>(&m)) {
        arm("fixed arm", e->GetFixedArmSettings(), out);
        real("fixed arm correction", e->GetFixedCorrection(), out);
    }
    if (const auto* y = dynamic_cast<const TSynSpectralScan*>(&m))
        arm("offset arm", y->GetOffsetArmSettings(), out);
    if (const auto* lp = dynamic_cast<const TLpSpectralScan*>(&m))
        pumpAndProbe(lp->ProbeArm(), lp->Probe(), lp->Pump(), out);
    if (const auto* fit = dynamic_cast<const TFitScan*>(&m))
        real("chi-square", fit->GetParamB(), out);
    // Numbered from 1 in the message, as are the amplitudes, lifetimes and parameters below.
    if (const auto* r = dynamic_cast<const TFitResidualsScan*>(&m))
        for (size_t i = 0; i < r->GetStatistics().size(); ++i)
            real("residual statistic " + std::to_string(i + 1), r->GetStatistics()[i], out);
    if (const auto* x = dynamic_cast<const TFitExponentialScan*>(&m)) {
        parameter("background", x->Background, out);
        for (size_t i = 0; i < x->Amplitudes().size(); ++i)
            parameter("amplitude " + std::to_string(i + 1), x->Amplitudes()[i], out);
        for (size_t i = 0; i < x->Lifetimes().size(); ++i)
            parameter("lifetime " + std::to_string(i + 1), x->Lifetimes()[i], out);
        parameter("shift", x->GetShift(), out);
    }
    if (const auto* l2 = dynamic_cast<const TFitL2Scan*>(&m))
        for (int32_t i = 0; i < l2->GetParameterCount(); ++i)
            parameter("parameter " + std::to_string(i + 1), l2->GetParameter(i), out);
    // Containers come here too: LoadFromFile passes itself to check its header values.
    if (const auto* c = dynamic_cast<const TAnisoExContainer*>(&m))
        real("G factor", c->GetGFactor(), out);
    if (const auto* c = dynamic_cast<const TAnisoTimeContainer*>(&m))
        real("G factor", c->GetGFactor(), out);
}

void vexa::ReportNonFiniteValues(const std::string& path, const std::vector<const TMeasurement*>& scans,
                                 const char* caption, const std::vector<std::pair<std::string, float>>& header)
{
    // Kept as stored, so that nothing of the file is lost, but never
    // silently: a NaN or an infinity fails every later computation on it.
    std::string report;
    // Each entry starts with a line break, because the report is appended to the opening sentence
    // of the message. An empty report therefore also means that nothing was found.
    auto tell = [&report](const std::vector<std::pair<std::string, float>>& bad, const std::string& whose) {
        for (const auto& [name, value] : bad)
            report += "\n" + whose + ": the " + name + " is " + vexa::Format("%g", double(value)) + ".";
    };
    auto fields = [&tell](const TMeasurement& m, const std::string& whose) {
        std::vector<std::pair<std::string, float>> bad;
        vexa::NonFiniteStoredReals(m, bad);
        tell(bad, whose);
    };
    tell(header, "Container");
    for (const TMeasurement* m : scans) {
        // Members that are not a TScan are passed over, so the values of a container reach the
        // message only through the header argument.
        const auto* scan = dynamic_cast<const TScan*>(m);
        if (!scan)
            continue;
        const std::string whose = "Scan '" + scan->GetDescription() + "'";
        const vexa::FloatArray& data = scan->Data();
        const auto first = std::find_if(data.begin(), data.end(), [](float v) { return !std::isfinite(v); });
        if (first != data.end()) {
            // Counting can start at the first bad value. For the data 1, nan, 2, inf it finds 2
            // values, with the first at point 2, counted from 1.
            const auto bad = std::count_if(first, data.end(), [](float v) { return !std::isfinite(v); });
            report += "\n" + whose + ": " + std::to_string(bad) + (bad == 1 ? " value is" : " values are") +
                      " not a number or infinite, the first at point " + std::to_string(first - data.begin() + 1) +
                      ".";
        }
        fields(*scan, whose);
    }
    if (report.empty())
        return;
    vexa::messageBox(QStringLiteral("File ") + vexa::pathToQString(path) +
                         QStringLiteral(" holds values that are not finite numbers.") +
                         QString::fromLatin1(report),
                     QString::fromLatin1(caption), vexa::MsgIcon::Warning, vexa::MsgButtons::Ok);
}

std::vector<std::pair<std::string, float>> TMeasContainer::ReadScans(vexa::NativeReader& file, int32_t count)
{
    std::vector<std::pair<std::string, float>> rising;
    for (int32_t i = 0; i < count; ++i) {
        // The code is looked at before the record is read, because it decides which class has to
        // read it.
        const int32_t code = PeekTypeCode(file);
        const vexa::ScanClassEntry* entry = vexa::MeasurementClasses::scanClass(code);
        if (!entry) {
            const std::string message = "File: \"" + FDescription + "\" illegal MeasurementType " +
                                        std::to_string(code);
            vexa::messageBox(QString::fromLatin1(message), QStringLiteral("MeasContainer Load"),
                             vexa::MsgIcon::None, vexa::MsgButtons::Ok);
            // The record cannot be skipped: what follows is lost, so the
            // file on disk must not be overwritten by this shorter set.
            Saved = false;
            HasFile = false;
            FFileName.clear();
            return rising;
        }
        std::unique_ptr<TMeasurement> scan = entry->create();
        entry->read(*scan, file);
        // A class reads its data only under its own code: a record whose
        // code disagrees with its class leaves its point count unchecked
        // against the file.
        if (scan->GetTypeCode() != code)
            throw EInOutError("Damaged record: scan code " + std::to_string(scan->GetTypeCode()) +
                              " read where " + std::to_string(code) + " was found");
        if (auto* s = dynamic_cast<TScan*>(scan.get())) {
            // Taken before the axis is turned, so the message shows the negative step that the
            // file holds.
            const float stored = s->GetStep();
            if (s->MakeAxisRising())
                rising.emplace_back(s->GetDescription(), stored);
        }
        // The scan joins only after its checks: when one of them throws, the container holds just
        // the records before it.
        AddScan(std::move(scan));
    }
    return rising;
}

bool TMeasContainer::SaveAs(const std::string& path)
{
    if (path.empty())
        return false;
    if (IsImportSource(path)) {
        // The text the measurement came from would be replaced by a binary
        // file that no import reads.
        vexa::messageBox(QStringLiteral("File ") + vexa::pathToQString(path) +
                             QStringLiteral(" is the file this measurement was imported from.\n"
                                            "Save it under another name."),
                         QStringLiteral("Cannot Save File"), vexa::MsgIcon::Error,
                         vexa::MsgButtons::Ok);
        return false;
    }
    // The name and the description change only with a file that was
    // written: a failed Save As leaves Save pointing at the last good file.
    return WriteFile(path, vexa::descriptionOfPath(vexa::fileNameWithoutExtension(path)));
}

bool TMeasContainer::Save()
{
    // Without a description nothing is written, and the operator gets no message.
    if (FDescription.empty())
        return false;
    return WriteFile(FFileName, FDescription);
}

QString TMeasContainer::OwnFileName() const
{
    // The name counts as the container's own only while the description still matches it. After
    // the description was changed, or when there is no file, the result is empty.
    const std::string own = vexa::fileNameWithoutExtension(FFileName);
    if (own.empty() || vexa::descriptionOfPath(own) != FDescription)
        return {};
    return vexa::pathToQString(own);
}

// A container described as "run1.txt" and imported from a file of that name is proposed as "run1";
// any other description is proposed unchanged.
std::string TMeasContainer::ProposedFileName() const
{
    // An imported container is named after its source file, extension and
    // all: proposed as it is, the save would go over that file.
    for (const std::string& source : ImportSources)
        if (vexa::descriptionOfPath(vexa::pathFromQString(QFileInfo(vexa::pathToQString(source)).fileName())) ==
            FDescription)
            return vexa::descriptionOfPath(vexa::fileNameWithoutExtension(source));
    return FDescription;
}

bool TMeasContainer::IsImportSource(const std::string& path) const
{
    const QFileInfo target(vexa::pathToQString(path));
    for (const std::string& source : ImportSources) {
        const QFileInfo s(vexa::pathToQString(source));
        // The canonical paths catch the same file reached through a link or another spelling. Both
        // files must exist for that test, since Qt gives an empty canonical path for a missing one
        // and two missing files would look equal.
        if (s == target || (s.exists() && target.exists() && s.canonicalFilePath() == target.canonicalFilePath()))
            return true;
    }
    return false;
}

bool TMeasContainer::WriteFile(const std::string& path, const std::string& description)
{
    // The record is written under its new names; they stay only when the
    // file was written.
    TMeasurement* single = ScanCount() == 1 ? FScans.front().get() : nullptr;
    const std::string oldDescription = FDescription;
    const std::string oldScanDescription = single ? single->GetDescription() : std::string();
    auto restore = [&] {
        TMeasurement::SetDescription(oldDescription);
        if (single)
            single->SetDescription(oldScanDescription);
    };
    // The base class version is called on purpose: it leaves the window caption alone until the
    // file is written. The overriding one below then updates it.
    TMeasurement::SetDescription(description);
    if (single)
        single->SetDescription(vexa::descriptionOfPath(vexa::fileNameBeforeFirstDot(path)));
    try {
        // A file error is shown and answered with false, while any other exception is passed on.
        // The old descriptions come back in both cases.
        writeRecords(path);
    } catch (const EInOutError& e) {
        restore();
        showSaveError(e, path);
        return false;
    } catch (...) {
        restore();
        throw;
    }
    FFileName = path;
    Saved = true;
    HasFile = true;
    // Saved by the operator: the recovery copies have done their work.
    deleteRecoveryFiles(path);
    SetDescription(description);
    if (single && FPlotWindow) {
        // The window drew the single scan's label under its old name, so the label and the
        // annotation are renewed.
        FPlotWindow->SetTraceLabel(0, single->GetDescription());
        FPlotWindow->EraseAnnotation();
        FPlotWindow->DrawAnnotation();
    }
    return true;
}

bool TMeasContainer::WriteCopy(const std::string& path)
{
    try {
        // Unlike WriteFile, this leaves the file name, the saved state and the descriptions as
        // they are, so a later Save still goes to the earlier file.
        writeRecords(path);
    } catch (const EInOutError& e) {
        showSaveError(e, path);
        return false;
    }
    return true;
}

void TMeasContainer::showSaveError(const EInOutError& e, const std::string& path)
{
    std::string text = e.message().empty() ? "Unspecified Error" : e.message();
    // Only the two access errors get the hint about read-only files; other reasons stand alone.
    if (e.osCode() == vexa::kErrorAccessDenied || e.osCode() == vexa::kErrorNetworkAccessDenied)
        text += "\nFile and/or Folder may be 'Read Only'";
    // The reason alone does not say which file: Save All and a run's saves
    // meet it for one file among many.
    vexa::messageBox(QString::fromLatin1(text) + QStringLiteral("\nFile: ") + vexa::pathToQString(path),
                     QStringLiteral("Cannot Save File"), vexa::MsgIcon::Error, vexa::MsgButtons::Ok);
}

void TMeasContainer::writeRecords(const std::string& path)
{
    // Computed anew for every write, because the size depends on texts that may have changed since
    // the last one.
    FHeaderSize = HeaderSize();
    const int32_t n = ScanCount();
    const QString qpath = vexa::pathToQString(path);
    // The save file takes its name as text: a name that is not valid
    // UTF-8 would be written as another file.
    if (QFile::encodeName(qpath).toStdString() != path)
        throw EInOutError("The file name " + vexa::textOfPath(path) +
                          " is not valid text. Save the measurement under another name.");
    // A save file would replace a read-only file by renaming over it:
    // refuse as the operating system refuses to write into it, with its
    // own reason (a read-only file system, an immutable file, the
    // file's permissions).
    errno = 0;
    if (QFileInfo::exists(qpath) && ::access(path.c_str(), W_OK) != 0) {
        const int err = errno;
        throw EInOutError(std::strerror(err), vexa::osCodeFromErrno(err));
    }
    QSaveFile file(qpath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int err = errno;
        throw EInOutError(err ? std::strerror(err) : file.errorString().toStdString(),
                          vexa::osCodeFromErrno(err));
    }
    vexa::NativeWriter writer(file);
    WriteHeader(writer, n);
    WriteScans(writer, n);
    // What the writer still buffers has to reach the save file before the commit, or the committed
    // file would be cut short.
    writer.flush();
    errno = 0;
    // Only the commit puts the new file in the place of the old one. If anything fails or throws
    // before it, the save file is dropped and the earlier file stays as it was.
    if (!file.commit()) {
        const int err = errno;
        throw EInOutError(err ? std::strerror(err) : file.errorString().toStdString(),
                          vexa::osCodeFromErrno(err));
    }
}

void TMeasContainer::WriteScans(vexa::NativeWriter& file, int32_t count)
{
    for (int32_t i = 0; i < count && i < ScanCount(); ++i)
        FScans[static_cast<size_t>(i)]->WriteToFile(file);
}

std::unique_ptr<TMeasurement> TMeasContainer::ExtractScan(int index)
{
    // at() throws for an index out of range before anything has changed; a negative index turns
    // into a huge one and is caught as well.
    std::unique_ptr<TMeasurement> scan = std::move(FScans.at(static_cast<size_t>(index)));
    // Takes out the empty slot left by the move. The x range is not recomputed and the plot window
    // is not told.
    FScans.erase(FScans.begin() + index);
    return scan;
}

void TMeasContainer::CopyAxisTitles(const TMeasurement& scan)
{
    FXTitle = scan.GetXTitle();
    FXUnit = scan.GetXUnit();
    FYTitle = scan.GetYTitle();
}

bool TMeasContainer::AddScan(std::unique_ptr<TMeasurement> scan)
{
    // The first scan sets the axis titles that IsCompatible later compares others with. This has
    // to be tested before the scan is appended.
    if (FScans.empty())
        CopyAxisTitles(*scan);
    if (auto* single = dynamic_cast<TSingleMeas*>(scan.get()))
        single->SetContainer(this);
    // Scans are taken without a compatibility test, and the x range is left to the caller:
    // LoadFromFile keeps the range from the header, while InsertScan and AddScanAndShow recompute
    // it.
    FScans.push_back(std::move(scan));
    return true;
}

bool TMeasContainer::IsCompatible(const TMeasurement& scan)
{
    // From code 5000 upwards a differing x unit is no obstacle; the x title is still compared.
    if (scan.GetTypeCode() < 5000 && scan.GetXUnit() != FXUnit)
        return false;
    if (scan.GetXTitle() != FXTitle) {
        const bool bothWavelength = scan.GetXTitle().find("Wavelength") != std::string::npos &&
                                    FXTitle.find("Wavelength") != std::string::npos;
        if (!bothWavelength)
            return false;
        // This test also changes the container. A scan titled "Excitation Wavelength" joining one
        // titled "Emission Wavelength" leaves the common title "Wavelength".
        FXTitle = "Wavelength";
    }
    // A different y title does not refuse the scan, but no single title fits all scans any more,
    // so it is emptied.
    if (scan.GetYTitle() != FYTitle)
        FYTitle.clear();
    return true;
}

namespace {

void traceArguments(const TMeasurement& m, const float*& values, int& count, float& step)
{
    // These defaults remain for a measurement that is not a TScan: its trace is made without
    // points.
    values = nullptr;
    count = 0;
    step = 0;
    if (const auto* s = dynamic_cast<const TScan*>(&m)) {
        values = s->Data().data();
        // The count never exceeds the values really held. With 100 values and a stated count of
        // 120 it is 100, and a negative stated count gives 0.
        count = static_cast<int>(std::min<size_t>(s->Data().size(),
                                                  static_cast<size_t>(std::max(s->GetPointCount(), 0))));
        step = s->GetStep();
    }
}

} // namespace

bool TMeasContainer::InsertScan(int index, std::unique_ptr<TMeasurement> scan)
{
    // The reference and the data pointer below stay valid after the scan is moved into FScans,
    // because the object does not change its place in memory.
    TMeasurement& added = *scan;
    const float* values;
    int count;
    float step;
    traceArguments(added, values, count, step);
    // Appending skips the compatibility test; only an insertion before an existing scan can be
    // refused.
    if (FScans.empty() || index >= ScanCount()) {
        AddScan(std::move(scan));
        UpdateXRange();
        if (FPlotWindow)
            FPlotWindow->AddTrace(ScanCount() - 1, values, added.GetDescription(), count, step,
                                  added.GetXMin());
        return true;
    }
    // On refusal the scan is destroyed with the argument, since its ownership had already passed
    // to this method.
    if (!IsCompatible(added))
        return false;
    if (auto* single = dynamic_cast<TSingleMeas*>(&added))
        single->SetContainer(this);
    // A negative index means the front. Indices past the end were handled above.
    index = std::max(index, 0);
    FScans.insert(FScans.begin() + index, std::move(scan));
    UpdateXRange();
    if (FPlotWindow)
        FPlotWindow->InsertTrace(index, values, added.GetDescription(), count, step, added.GetXMin());
    return true;
}

void TMeasContainer::CreatePlotWindow()
{
    const vexa::PlotWindowKind kind =
        IsSpectralContainer() ? vexa::PlotWindowKind::Spectral : vexa::PlotWindowKind::Lifetime;
    FPlotWindow = vexa::plotWindowFactory().CreatePlotWindow(kind, *this, FDescription, false);
    // Loads the scans already held, whereas AddScanAndShow opens a window for a running
    // measurement and adds each trace as it comes.
    FPlotWindow->LoadTraces();
}

void TMeasContainer::UpdateXRange()
{
    // The starting values are the wrong way round, so the first scan replaces them. Without scans
    // they remain, with the minimum above the maximum.
    FXMin = 1e38f;
    FXMax = -1e38f;
    FMinStep = 1e38f;
    for (const auto& m : FScans) {
        FXMin = std::min(FXMin, m->GetXMin());
        FXMax = std::max(FXMax, m->GetXMax());
        if (const auto* s = dynamic_cast<const TScan*>(m.get()))
            FMinStep = std::min(FMinStep, s->GetStep());
    }
}

void TMeasContainer::GetChannelRange(int32_t& first, int32_t& last, int32_t& channelStep) const
{
    // Without any TScan these limits are returned as they are, the first above the last, which
    // tells the caller that there is no channel.
    first = std::numeric_limits<int32_t>::max();
    last = std::numeric_limits<int32_t>::min();
    channelStep = 1;
    for (const auto& m : FScans) {
        const auto* s = dynamic_cast<const TScan*>(m.get());
        if (!s)
            continue;
        // The channel number is x divided by the step, so a step of 0 has none.
        if (s->GetStep() == 0)
            throw vexa::EZeroDivide();
        // A scan that starts at x = 10 with step 0.5 begins at channel 20; with 100 points it ends
        // at 20 + 100 - 1 = 119.
        const int32_t c = vexa::roundToInt(static_cast<long double>(s->GetXMin()) / s->GetStep());
        first = std::min(first, c);
        // Calculated in 64 bits, so that a high start plus many points cannot overflow; the result
        // is then clamped to the 32-bit range.
        const int64_t end = static_cast<int64_t>(c) + s->GetPointCount() - 1;
        last = static_cast<int32_t>(std::clamp<int64_t>(
            std::max<int64_t>(last, end), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::max()));
    }
}

bool TMeasContainer::HasUniformStep() const
{
    if (FScans.empty())
        return false;
    // The first member has to be a TScan to supply the step for comparison; later members of other
    // kinds are ignored. The steps must be exactly equal, without a tolerance.
    const auto* first = dynamic_cast<const TScan*>(FScans.front().get());
    if (!first)
        return false;
    for (const auto& m : FScans) {
        if (const auto* s = dynamic_cast<const TScan*>(m.get()); s && s->GetStep() != first->GetStep())
            return false;
    }
    return true;
}

void TMeasContainer::UpdateLivePlotForPass(int pass, int passes)
{
    if (!FPlotWindow)
        return;
    // Every trace is prepared before the pass is ended, and the pass is ended once for the whole
    // window.
    for (int i = 0; i < ScanCount(); ++i)
        FPlotWindow->PrepareScanPass(i, pass, passes);
    FPlotWindow->EndScanPass(pass, passes);
}

bool TMeasContainer::IsSpectralContainer() const
{
    switch (FTypeCode) {
    case 1000:
    case 1100:
    case 1200:
    case 1300:
    case 1400:
        return true;
    // The map codes 1300 and 1400 count as spectral, while the maps of decays, 1501 and 1502, come
    // here with the other lifetime codes.
    default:
        return false;
    }
}

bool TMeasContainer::CanJoinTypeCode(int32_t code) const
{
    // Spectral and lifetime containers never mix: one of code 1300 accepts 1000 to 1400 but not
    // 1501. Both ends of each range belong to it.
    if (FTypeCode < 1500)
        return code >= 1000 && code <= 1400;
    return code >= 1500 && code <= 1600;
}

bool TMeasContainer::HasFitSet() const
{
    bool decay = false, fit = false, residuals = false;
    for (const auto& m : FScans) {
        switch (m->Family()) {
        case vexa::ScanFamily::TimeScan: decay = true; break;
        case vexa::ScanFamily::FitCurve: fit = true; break;
        case vexa::ScanFamily::FitResiduals: residuals = true; break;
        case vexa::ScanFamily::Other: break;
        }
    }
    // One scan of each kind is enough, in any order; whether they belong to the same fit is not
    // tested.
    return decay && fit && residuals;
}

int TMeasContainer::CountDecays() const
{
    int n = 0;
    for (const auto& m : FScans) {
        if (m->Family() != vexa::ScanFamily::TimeScan)
            continue;
        // The family alone is not enough: only these four type names count, compared exactly, so
        // another scan of the time family is left out.
        const std::string name = m->GetTypeName();
        if (name == "Anisotropy Time Scan" || name == "Time Scan" || name == "Kinetic Scan" ||
            name == "LP Time Scan")
            ++n;
    }
    return n;
}

std::vector<TMeasContainer*> TMeasContainer::SplitIntoContainers() const
{
    std::vector<TMeasContainer*> made;
    for (const auto& m : FScans) {
        // Each part is named after its scan with this container's description in brackets, takes
        // the scan's type name, and has code 1000 or 1500 to stay on the same side as this
        // container.
        auto part = std::make_unique<TMeasContainer>(
            m->GetDescription() + " (" + FDescription + ")",
            IsSpectralContainer() ? 1000 : 1500, m->GetTypeName());
        // A copy goes into the part, so this container keeps all its scans.
        part->AddScan(CopyScan(*m));
        // The window is made while part still owns the container, so a failure here frees it. The
        // pointers returned do not own anything.
        part->CreatePlotWindow();
        made.push_back(part.release()); // the window owns it now
    }
    return made;
}
