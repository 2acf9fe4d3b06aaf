/*
 * Draws the rows of a properties report on a painter and builds the text copied to the clipboard.
 * The painter keeps one print position, y_, the top of the next row, and draw() moves it down row
 * by row. The constructor sets the small font, then drawHeader() prints the title block and leaves
 * the body font and line measures that draw(), needsPage() and startPage() rely on, so it has to
 * run before them. The column positions derive from the page width, so the layout scales with the
 * device.
 */
#include "properties/PropertiesReport.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace vexa {

namespace {

// Row and header texts hold one byte per character, such as \xB5 in a unit; read as UTF-8 these
// bytes would be malformed.
QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

ReportPainter::ReportPainter(QPainter& painter, int pageWidth, int pageHeight)
    : p_(painter), w_(pageWidth), h_(pageHeight), margin_(pageWidth / 14), leftX_(margin_),
      rightX_(pageWidth / 2 + margin_), labelWidth_(pageWidth / 5)
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSize(11);
    p_.setFont(f);
    p_.setPen(Qt::black);
}

void ReportPainter::drawHeader(const ReportHeader& header)
{
    // Measured for the painter's device, since a printer's resolution makes the same point size
    // many more pixels than on a screen. The font is still the 11-point one from the constructor.
    const QFontMetrics small(p_.font(), p_.device());
    y_ = 0;
    const int logoW = w_ / 6;
    const int logoH = logoW / 4;
    const int logoX = w_ - margin_ - logoW;
    if (header.logo && !header.logo->isNull())
        p_.drawImage(QRect(logoX, 0, logoW, logoH), *header.logo);
    y_ += static_cast<int>(std::lround(logoH * 1.05));
    const int eHeight = small.boundingRect(QStringLiteral("E")).height();
    p_.drawText(logoX, y_ + small.ascent(), QStringLiteral("Vexa"));
    y_ += eHeight;
    const int dateW = small.horizontalAdvance(header.date);
    p_.drawText(w_ - margin_ - dateW, y_ + small.ascent(), header.date);
    y_ += 2 * eHeight;

    QFont title = p_.font();
    title.setPointSize(18);
    title.setBold(true);
    title.setUnderline(true);
    p_.setFont(title);
    const QFontMetrics tm(title, p_.device());
    const QString text = latin1(header.scanDescription + " (" + header.containerDescription + ") :  Properties");
    const int titleW = tm.horizontalAdvance(text);
    p_.drawText((w_ - (titleW + margin_)) / 2, y_ + tm.ascent(), text);
    y_ += 2 * tm.boundingRect(QStringLiteral("P")).height();

    QFont body = p_.font();
    body.setPointSize(14);
    body.setBold(false);
    body.setUnderline(false);
    p_.setFont(body);
    // Must agree with the font just set, because setBold() compares with this flag and not with
    // the font.
    bold_ = false;
    lineHeight_ = QFontMetrics(body, p_.device()).boundingRect(QStringLiteral("PROPERTIES")).height();
    // A step is one and a half line heights: a height of 20 gives 30.
    lineStep_ = lineHeight_ + lineHeight_ / 2;
}

void ReportPainter::setBold(bool bold)
{
    if (bold == bold_)
        return;
    QFont f = p_.font();
    f.setBold(bold);
    p_.setFont(f);
    bold_ = bold;
}

int ReportPainter::pictureHeight(const QImage& picture) const
{
    if (picture.isNull() || picture.width() == 0)
        return 0;
    // Scales to half the page width: on a page 1400 wide a 400 x 300 picture becomes 700 x 525.
    return static_cast<int>(std::lround(static_cast<double>(w_ / 2) * picture.height() / picture.width()));
}

bool ReportPainter::needsPage(const ReportRow& row) const
{
    if (row.kind == ReportRow::LabelWidth)
        return false;
    if (row.kind == ReportRow::Picture)
        return y_ + pictureHeight(row.picture) > h_;
    // Only the printed line must fit, not the gap after it. A column-1 heading first moves down a
    // line, so it needs two: with height 20 on a page of 1000, a plain line at 980 still fits, a
    // heading there goes to a new page.
    int extra = lineHeight_;
    if (row.kind == ReportRow::Line && row.heading && row.column != 2)
        extra += lineHeight_;
    return y_ + extra > h_;
}

void ReportPainter::startPage()
{
    ++pages_;
    // Later pages carry no header, just a top margin of five lines. The label width and the bold
    // state carry over from the page before.
    y_ = 5 * lineHeight_;
}

void ReportPainter::draw(const ReportRow& row)
{
    // drawText() takes the baseline while y_ is the top of the row, hence the ascent added to each
    // text.
    const int ascent = QFontMetrics(p_.font(), p_.device()).ascent();
    const int x0 = leftX_ + w_ / 20;
    switch (row.kind) {
    case ReportRow::Line: {
        const int x = row.column == 2 ? rightX_ : leftX_;
        setBold(row.heading);
        if (row.heading && row.column != 2)
            y_ += lineHeight_;
        p_.drawText(x, y_ + ascent, latin1(row.label));
        if (!row.heading) {
            p_.drawText(x + labelWidth_, y_ + ascent, QStringLiteral(":"));
            p_.drawText(x + labelWidth_ + valueGap_, y_ + ascent, latin1(row.value));
        }
        if (row.advance)
            y_ += lineStep_;
        break;
    }
    case ReportRow::Table:
        for (size_t i = 0; i < row.cells.size() && i < 7; ++i) {
            setBold(i == 0 || i == 3);
            p_.drawText(x0 + static_cast<int>(i) * (w_ / 8), y_ + ascent, latin1(row.cells[i]));
        }
        setBold(false);
        y_ += lineStep_;
        break;
    case ReportRow::Text:
        setBold(false);
        p_.drawText(x0, y_ + ascent, latin1(row.label));
        y_ += lineStep_ + lineHeight_;
        break;
    case ReportRow::LabelWidth:
        // Holds for the rows that follow until the next such row. The lower bound of 1 prevents a
        // division by zero; a label that is no number makes std::stoi throw.
        labelWidth_ = w_ / std::max(1, std::stoi(row.label));
        break;
    case ReportRow::Picture: {
        const int height = pictureHeight(row.picture);
        if (height > 0)
            p_.drawImage(QRect((w_ - margin_ - w_ / 2) / 2, y_, w_ / 2, height), row.picture);
        y_ += static_cast<int>(std::lround(height * 1.05));
        break;
    }
    case ReportRow::NewPage: break;
    }
}

// The last line ends in CR LF too, and an empty list gives an empty text.
std::string ClipboardText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> ClipboardHeader(const std::string& scanDescription,
                                         const std::string& containerDescription,
                                         const std::string& type, const std::string& comment)
{
    return {std::string("\t") + kMakerName,
            "",
            "\t" + scanDescription + "(" + containerDescription + ") :" + "  Properties",
            "",
            "Scan Type\t\t:  " + type,
            "Comment  \t\t:  " + comment};
}

} // namespace vexa
