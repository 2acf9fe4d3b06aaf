#pragma once
// TMeasContainer: one measurement as the operator sees it, an ordered set of
// scans shown in one plot window and stored in one native file (".fl"
// lifetime files, ".fs" spectral files). Codes 1000 (spectra) and 1500
// (time-domain scans) are this class; the map, anisotropy and multiple
// containers derive from it and override the header operations.
//
// File: the container's TMeasurement record, Version int32 (100), the scan
// count int32, the header fields of a descendant, then the scan records one
// after the other. The container's Description is not stored: it is the
// file name without folder and extension.
//
// Ownership: the container owns its scans (each scan's Container points
// back); the plot window owns the container from the moment the container
// creates it (CreatePlotWindow, AddScanAndShow, SplitIntoContainers), so a
// caller holding the container in a unique_ptr releases it then.

#include "core/TMeasurement.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace vexa {
class PlotWindow;
}
class EInOutError;

class TMeasContainer : public TMeasurement {
public:
    // Plot kind 0; YMin 0, YMax 100.
    TMeasContainer(const std::string& name, int32_t typeCode, const std::string& typeName);
    ~TMeasContainer() override;

    // A new empty container of the class CopyContainer keeps (this class
    // unless a descendant overrides it), with the given identity.
    virtual std::unique_ptr<TMeasContainer> NewContainer(const std::string& name,
                                                         int32_t typeCode,
                                                         const std::string& typeName) const;
    std::unique_ptr<TMeasurement> NewInstance() const override;

    // The base operations, then the plot window's caption follows.
    void SetDescription(const std::string& text) override;
    void SetTypeName(const std::string& name) override;
    // YMin / YMax: the smallest stored YMin and largest stored YMax of the
    // single-measurement members (not recomputed); -inf / +inf sentinels, so
    // an empty container gives +inf and -inf.
    void UpdateYRange() override;
    // Its x range always finite; its y range infinite only as the empty
    // range (+inf to -inf) of scans without a finite value.
    void NonFiniteFields(std::vector<std::pair<std::string, float>>& out) const override;

    // TMeasurement's header size + 8; descendants add their header bytes.
    virtual int32_t HeaderSize() const;
    // The container's record, Version and the scan count (a negative count
    // raises EInOutError).
    virtual void ReadHeader(vexa::NativeReader& file, int32_t& scanCount);
    virtual void WriteHeader(vexa::NativeWriter& file, int32_t scanCount);
    // Used while acquiring: adds the scan, updates the x range and shows it
    // in the plot window (created in live mode when there is none: a
    // lifetime window for a time scan, a spectral window otherwise; the
    // container keeps its own description); a scan's trace is initialised
    // for its points.
    virtual void AddScanAndShow(std::unique_ptr<TMeasurement> scan);

    // --- file ---------------------------------------------------------------
    // Loads a native file (nothing for an empty path): Description from the
    // file name, FileName, Saved and HasFile set, header and scans read.
    // Raises EInOutError for a file that cannot be opened or is damaged: a
    // record cut short, a type string not followed by CR LF, a container
    // code of another container class, a scan code that differs from the
    // one peeked to choose its class, a count beyond the bytes left.
    // A scan record of an unknown type code is reported ("MeasContainer
    // Load") and ends the reading; such a container keeps the scans before
    // it but is marked not saved and loses its path, so that Save cannot
    // overwrite the complete file with fewer scans.
    // A scan stored with a falling axis (negative step; the program keeps
    // every axis rising) is made rising, each value at its x (MakeAxisRising),
    // and the operator is told which, since a Save stores it so.
    void LoadFromFile(const std::string& path);
    // Reads count scan records; answers the scans whose axis was made rising,
    // each with the step it was stored with.
    std::vector<std::pair<std::string, float>> ReadScans(vexa::NativeReader& file, int32_t count);
    // Writes the file path under the description made from its name
    // (without folder and extension); only when it was written do
    // Description and FileName take the new names. Nothing for an empty
    // path; a file the container was imported from is refused (told).
    // True when the file was written.
    bool SaveAs(const std::string& path);
    // Writes the file FileName through a save file, so that a failed save
    // leaves the previous file whole; an input/output error is shown
    // ("Cannot Save File") and Saved / HasFile keep their values. Nothing
    // when Description is empty. True when the file was written.
    bool Save();
    // Writes the container as it stands into path (a copy kept for the
    // operator, such as a run's autosave): its names, FileName, Saved and
    // HasFile do not change, a single scan keeps its own name, and the
    // recovery files stay. An input/output error is shown ("Cannot Save
    // File"); false then, and a file already there stays whole.
    bool WriteCopy(const std::string& path);
    // The name Save As proposes: the description, without the extension of
    // the file the container was imported from when it is named after it.
    std::string ProposedFileName() const;
    // The name, without its extension and as the file system spells it, of
    // the file the container was opened from or saved to, while the
    // description is still the one made from it; empty otherwise. Save As
    // and the ASCII export propose it: a name with characters no
    // description holds (such as a Greek letter) proposed as its
    // description would write a second file under another name.
    QString OwnFileName() const;
    bool IsImportSource(const std::string& path) const;
    void WriteScans(vexa::NativeWriter& file, int32_t count);
    const std::string& GetFileName() const { return FFileName; }

    // --- members ------------------------------------------------------------
    int ScanCount() const { return static_cast<int>(FScans.size()); }
    TMeasurement& GetScan(int index) const { return *FScans.at(static_cast<size_t>(index)); }
    // Takes a member out of the list (ownership to the caller).
    std::unique_ptr<TMeasurement> ExtractScan(int index);
    void DeleteScan(int index) { ExtractScan(index); }

    void CopyAxisTitles(const TMeasurement& scan);
    // Appends the scan (the first also gives the container its axis titles).
    bool AddScan(std::unique_ptr<TMeasurement> scan);
    // Same x unit (scan codes below 5000), same or both "Wavelength" x
    // titles (the container then becomes "Wavelength"); a differing y title
    // clears the container's.
    bool IsCompatible(const TMeasurement& scan);
    // Appends (empty container or index past the end) or inserts a
    // compatible scan, updates the x range and adds its trace to the plot
    // window, which must exist. An incompatible scan is freed; false then.
    bool InsertScan(int index, std::unique_ptr<TMeasurement> scan);
    // Spectral window for codes 1000-1400, lifetime window otherwise; it
    // then loads its traces. The window owns the container afterwards.
    void CreatePlotWindow();
    vexa::PlotWindow* GetPlotWindow() const { return FPlotWindow; }
    // Smallest XMin, largest XMax and smallest Step over the members; an
    // empty container gives 1e38, -1e38, 1e38.
    void UpdateXRange();
    // Channel range over the scans: c = round(XMin / Step), first = smallest
    // c, last = largest c + PointCount - 1; an empty container gives
    // INT32_MAX and INT32_MIN. A scan with a zero step raises EZeroDivide.
    void GetChannelRange(int32_t& first, int32_t& last, int32_t& channelStep) const;
    float GetMinStep() const { return FMinStep; }
    // Every TScan member has the first member's Step (false when empty or
    // when the first member is not a scan).
    bool HasUniformStep() const;
    void UpdateLivePlotForPass(int pass, int passes);

    // --- family tests ---------------------------------------------------------
    bool IsSpectralContainer() const;
    bool CanJoinTypeCode(int32_t code) const;
    // A time scan, a fit curve and residuals (or their autocorrelation).
    bool HasFitSet() const;
    // Time scans named exactly "Anisotropy Time Scan", "Time Scan",
    // "Kinetic Scan" or "LP Time Scan".
    int CountDecays() const;
    // One new container per scan, each with a copy of the scan and its own
    // plot window; returns them (owned by their windows).
    std::vector<TMeasContainer*> SplitIntoContainers() const;

    // --- recovery copies -------------------------------------------------------
    // Files that hold a copy of this container kept while it is unsaved (a
    // run's autosave). They are deleted once the operator has saved the
    // container (Save, Save As) and when it goes with its window. A file
    // another container holds is taken from it.
    void HoldRecoveryFile(const std::string& path);
    // Lets all go without deleting them (before writing one of them anew).
    void ReleaseRecoveryFiles();
    // A held file renamed on disk (to: its new path) or deleted (to empty):
    // its holder holds the new path, or nothing.
    static void MoveRecoveryFile(const std::string& from, const std::string& to);
    // The files held, in the order they were taken (and are deleted).
    const std::vector<std::string>& RecoveryFiles() const { return FRecoveryFiles; }

    // No unsaved changes: the window asks to save on close only when clear.
    bool Saved = false;
    // Loaded from or saved to FileName: Save writes directly.
    bool HasFile = false;
    // The files an import made this container from (not stored): never a
    // target of its saves.
    std::vector<std::string> ImportSources;

protected:
    // Writes path under description (a single scan is named after the file);
    // Saved, HasFile, FileName and the names change only on success. An
    // input/output error is shown; false then.
    bool WriteFile(const std::string& path, const std::string& description);
    // Tells the operator which scans of the file hold NaN or infinite values
    // or header values; descendants add what else of theirs the file holds
    // that the program would not write.
    // header: the container's own non-finite header values as read.
    virtual void ReportLoadWarnings(const std::string& path,
                                    const std::vector<std::pair<std::string, float>>& header) const;

    int32_t FContainerVersion = 100;
    std::string FFileName;
    float FMinStep = 0;
    vexa::PlotWindow* FPlotWindow = nullptr;
    std::vector<std::unique_ptr<TMeasurement>> FScans;

private:
    // The header and scan records into path through a save file; raises
    // EInOutError.
    void writeRecords(const std::string& path);
    static void showSaveError(const EInOutError& e, const std::string& path);
    // Deletes the held files, except `keep`.
    void deleteRecoveryFiles(const std::string& keep = {});
    std::vector<std::string> FRecoveryFiles;
};

namespace vexa {
// Tells the operator which of the scans read from the file at path hold NaN
// or infinite values (a warning box with the caption, one line per such
// scan); nothing when every value is finite. The values are kept as read.
// The scans' header values that are not finite where the program keeps
// numbers, and the container's (header, by name), are told the same way.
void ReportNonFiniteValues(const std::string& path, const std::vector<const TMeasurement*>& scans,
                           const char* caption, const std::vector<std::pair<std::string, float>>& header = {});
} // namespace vexa
