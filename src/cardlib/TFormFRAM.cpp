/*
 * Shows the card's memory as an editable hexadecimal grid and writes it back on request. Showing
 * the window fills the grid from the FRAM; Save parses all byte cells into a buffer, writes that
 * buffer and fills the grid again, so what stays on screen is what the memory returned. Both
 * directions use the same mapping, address / 16 for the row and address % 16 + 1 for the column,
 * and rely on the items the constructor creates.
 */
#include "cardlib/TFormFRAM.h"

#include "cardlib/TFRAM.h"
#include "platform/UiService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

// 128 rows of 16 bytes cover the 2048 of fram::Size, and the 17th column holds the address; these
// numbers have to change together.
constexpr int Rows = 128;
constexpr int Columns = 17;

QString hex(const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// One byte written in hexadecimal ("a5", "7", "0F"), else nothing.
std::optional<uint8_t> parseByte(const QString& cell)
{
    const QString text = cell.trimmed().toLower();
    if (text.isEmpty() || text.size() > 2)
        return std::nullopt;
    // Two characters at most mean a value of at most 0xFF, so the cast below loses nothing. A cell
    // such as "g1" clears ok and is refused.
    bool ok = false;
    const unsigned v = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return static_cast<uint8_t>(v);
}

} // namespace

TFormFRAM::TFormFRAM(TFRAM* fram, QWidget* parent) : QDialog(parent), fram_(fram)
{
    setObjectName(QStringLiteral("FormFRAM"));
    setWindowTitle(QStringLiteral("FRAM Contents"));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedWidth(658);

    grid_ = new QTableWidget(Rows, Columns, this);
    grid_->setObjectName(QStringLiteral("StringGridFRAM"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultSectionSize(36);
    for (int row = 0; row < Rows; ++row) {
        for (int col = 0; col < Columns; ++col) {
            auto* item = new QTableWidgetItem;
            if (col == 0)
                item->setFlags(Qt::ItemIsEnabled); // the address column is fixed
            // The table owns the item from here. FillGrid and SaveClick use item() without a null
            // test, so every cell needs one.
            grid_->setItem(row, col, item);
        }
    }
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("ButtonSave"));
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("ButtonClose"));
    connect(save_, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(buttons);
    resize(658, 480);
}

void TFormFRAM::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, wherever the window that opened it stands.
    if (const QScreen* screen = this->screen()) {
        // The frame includes the title bar, so the whole window is centred and not just its
        // contents.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FillGrid();
}

void TFormFRAM::FillGrid()
{
    for (unsigned address = 0; address < fram::Size; ++address) {
        // Address 0x123 falls in row 0x12 = 18 and column 3 + 1 = 4.
        const int row = int(address >> 4);
        if ((address & 15) == 0)
            grid_->item(row, 0)->setText(hex("%.3x", address));
        grid_->item(row, int(address & 15) + 1)->setText(hex("%.2x", fram_->ReadByte(address)));
    }
    grid_->closePersistentEditor(grid_->currentItem());
    grid_->setCurrentCell(0, 1);
}

bool TFormFRAM::SaveClick()
{
    // Every cell is checked before the first byte is written, so a typing
    // error cannot leave the card's calibration half saved.
    uint8_t bytes[fram::Size];
    for (unsigned address = 0; address < fram::Size; ++address) {
        const int row = int(address >> 4), col = int(address & 15) + 1;
        const auto value = parseByte(grid_->item(row, col)->text());
        if (!value) {
            // The refused cell becomes the current one, so the operator finds it when the message
            // closes.
            grid_->setCurrentCell(row, col);
            vexa::messageBox(QStringLiteral("Address %1: \"%2\" is not a hexadecimal byte.\n\n"
                                            "Nothing has been written.")
                                 .arg(hex("%.3x", address), grid_->item(row, col)->text()),
                             QStringLiteral("FRAM Contents"), vexa::MsgIcon::Error);
            return false;
        }
        bytes[address] = *value;
    }
    for (unsigned address = 0; address < fram::Size; ++address)
        fram_->WriteByte(uint16_t(address), bytes[address]);
    // Reading back also evens out the notation: a cell typed as "7" returns as "07".
    FillGrid();
    return true;
}
