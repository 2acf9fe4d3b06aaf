#pragma once
// The service window "FRAM Contents": all 2048 bytes of the card's FRAM in
// a 17-column, 128-row grid (column 0 the row's first address, columns
// 1-16 the bytes in hexadecimal), editable and saved back byte by byte.
// Modal, on top, centred, 658 pixels wide.

#include <QDialog>

class QTableWidget;
class QPushButton;
class TFRAM;

class TFormFRAM : public QDialog {
    Q_OBJECT
public:
    // fram must outlive the window.
    explicit TFormFRAM(TFRAM* fram, QWidget* parent = nullptr);

    // Reads every byte into the grid, selects row 0, column 1.
    void FillGrid();
    // Writes every cell to the FRAM, then reads the grid back. A cell that
    // is not one hexadecimal byte is reported and nothing is written.
    // Returns false when a cell was refused. FRAM errors go to the caller.
    bool SaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFRAM* fram_;
    QTableWidget* grid_;
    QPushButton* save_;
    QPushButton* close_;
};
