#pragma once
// TFitResultsRDlg ("Results"): the residual statistics of a fit, the
// Durbin-Watson value ("%5.2f") and the percentages of weighted residuals
// within 1, 2 and 3 standard deviations and beyond 3 ("%6.2f"). OK and
// Cancel close it; "Print..." prints the same rows as text on the plot
// printer.

#include <QDialog>
#include <QString>

#include <array>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;

class TFitResultsRDlg : public QDialog {
    Q_OBJECT
public:
    // dw: the Durbin-Watson statistic; per: the four percentages.
    TFitResultsRDlg(float dw, const std::array<float, 4>& per, QWidget* parent = nullptr);

    // Caption and value of each row, in the order shown.
    std::vector<std::pair<QString, QString>> Rows() const;
    // The printer dialog, then the rows on one page; nothing when the
    // dialog is cancelled.
    void PrintBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    float dw_;
    std::array<float, 4> per_;
    std::array<QLabel*, 5> values_{};
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
};
