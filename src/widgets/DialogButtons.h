#pragma once
// The OK / Cancel row at the foot of the program's dialogs.

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace vexa {

// Adds "OK" (OKBtn, default) and "Cancel" (CancelBtn, rejects) right-aligned
// below layout's other rows; OK is left for the dialog to connect. Returns
// the row, for dialogs that add buttons of their own to it.
inline QHBoxLayout* addOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout.addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return row;
}

} // namespace vexa
