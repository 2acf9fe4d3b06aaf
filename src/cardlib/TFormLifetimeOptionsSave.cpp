/*
 * Builds a small modal-style dialog with one name field and hands the typed name back through
 * Name(). OK ends it with accept and Cancel with reject, so the caller reads the name after an
 * accepted result.
 */
#include "cardlib/TFormLifetimeOptionsSave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormLifetimeOptionsSave::TFormLifetimeOptionsSave(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormLifetimeOptionsSave"));
    setWindowTitle(QStringLiteral("Save Time Range Settings"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    // Enter triggers OK; while OK is disabled, Enter does not close the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    // A blank name would put an entry without a name into the time-range
    // list: OK waits for one.
    ok->setEnabled(false);
    // Runs on each text change, so clearing the field disables OK again; three blanks count as
    // empty.
    connect(EditName, &QLineEdit::textChanged, ok,
            [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Save these time range settings as:"), this));
    layout->addWidget(EditName);
    layout->addLayout(buttons);
}

// Inner blanks stay: " 5 ns " gives "5 ns".
QString TFormLifetimeOptionsSave::Name() const
{
    return EditName->text().trimmed();
}
