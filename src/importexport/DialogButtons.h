#pragma once
// The OK / Cancel row that closes the import and export dialogs.

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace vexa {

// Adds "OK" (OKBtn, default) and "Cancel" (CancelBtn, rejects) right-aligned
// below layout's other rows; OK is left for the dialog to connect.
inline void addOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel)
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
}

} // namespace vexa
