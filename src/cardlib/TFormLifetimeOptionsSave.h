#pragma once
// The name dialog "Save Time Range Settings": asks the name under which the
// options form saves the time range it shows. Created for one use.

#include <QDialog>

class QLineEdit;

class TFormLifetimeOptionsSave : public QDialog {
    Q_OBJECT
public:
    explicit TFormLifetimeOptionsSave(QWidget* parent = nullptr);
    // The name typed, without surrounding blanks (Latin-1 text; the time
    // range stores it so).
    QString Name() const;

private:
    QLineEdit* EditName;
};
