#pragma once
// Each scan an ASCII import makes is shown in its property dialog in edit
// mode before it joins the container: OK accepts it, entries that do not
// pass show the dialog again (the operator's typing kept), Cancel asks
// whether to drop the file ("Confirmation of cancellation"; No shows the
// dialog again). The first accepted scan brings the container's plot
// window up; each later one is drawn in it and brings it to the front.

#include "importexport/AsciiImport.h"

class QWidget;

namespace vexa {

class ScanPropertiesReview : public AsciiScanReview {
public:
    explicit ScanPropertiesReview(QWidget* parent = nullptr) : parent_(parent) {}
    bool review(TScan& scan, TMeasContainer& container) override;
    void joined(TMeasContainer& container, bool first) override;

private:
    QWidget* parent_;
};

} // namespace vexa
