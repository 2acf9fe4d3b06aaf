#pragma once
// The printed properties report and the clipboard text, as data: a report
// is a list of rows that one routine draws on a printer (or any paint
// device), so that tests read the rows; the clipboard text is a list of
// lines joined with CR LF.

#include <QImage>
#include <QString>

#include <string>
#include <vector>

class QImage;
class QPainter;

namespace vexa {

// One row of a report. A Line prints its label in its column (1 left, 2
// right), then, unless it is a heading, ":" and the value; a heading is
// bold and, in column 1, first moves down by one line height. With advance
// the print line moves on by one line step; a column-1 line without advance
// shares its row with the next column-2 line. A Table row prints up to
// seven cells from x0 = left + W/20 in steps of W/8 (cells 0 and 3 bold).
// Text prints the label regular at x0 and moves on by a step and a line
// height. NewPage starts a page. LabelWidth changes the distance from a
// column's x to its colon to W / value (the label as a number). Picture
// draws the image W/2 wide (its aspect kept) centred between the margin
// and the page's right edge, from the print line down, and moves on by
// 1.05 of its height.
struct ReportRow {
    enum Kind { Line, Table, Text, NewPage, LabelWidth, Picture };
    Kind kind = Line;
    int column = 1;
    std::string label;
    std::string value;
    bool heading = false;
    bool advance = true;
    std::vector<std::string> cells;
    QImage picture;

    static ReportRow line(int column, std::string label, std::string value, bool advance)
    {
        return {Line, column, std::move(label), std::move(value), false, advance, {}, {}};
    }
    static ReportRow head(int column, std::string label, bool advance)
    {
        return {Line, column, std::move(label), {}, true, advance, {}, {}};
    }
    static ReportRow table(std::vector<std::string> cells)
    {
        return {Table, 1, {}, {}, false, true, std::move(cells), {}};
    }
    static ReportRow text(std::string label) { return {Text, 1, std::move(label), {}, false, true, {}, {}}; }
    static ReportRow newPage() { return {NewPage, 1, {}, {}, false, false, {}, {}}; }
    static ReportRow labelWidth(int divisor)
    {
        return {LabelWidth, 1, std::to_string(divisor), {}, false, false, {}, {}};
    }
    static ReportRow image(QImage picture) { return {Picture, 1, {}, {}, false, true, {}, std::move(picture)}; }
    bool operator==(const ReportRow&) const = default;
};

// What stands above the rows: the title "<scan> (<container>) :
// Properties", the product's logo and today's date.
struct ReportHeader {
    std::string scanDescription;
    std::string containerDescription;
    const QImage* logo = nullptr;
    QString date;
};

// Draws the report on a painter over a page of the given size (device
// pixels); `newPage` is called when a row would pass the page's height and
// for NewPage rows (it answers false when no page could be started). The
// rows after the header start with "Scan Type" and "Comment", which the
// caller includes. Answers the number of pages drawn.
class ReportPainter {
public:
    ReportPainter(QPainter& painter, int pageWidth, int pageHeight);
    void drawHeader(const ReportHeader& header);
    void draw(const ReportRow& row);
    template <class NewPage>
    int drawAll(const ReportHeader& header, const std::vector<ReportRow>& rows, NewPage newPage)
    {
        drawHeader(header);
        for (const ReportRow& row : rows) {
            if (row.kind == ReportRow::NewPage || needsPage(row)) {
                if (!newPage())
                    return pages_;
                startPage();
                if (row.kind == ReportRow::NewPage)
                    continue;
            }
            draw(row);
        }
        return pages_;
    }
    int printY() const { return y_; }

private:
    bool needsPage(const ReportRow& row) const;
    int pictureHeight(const QImage& picture) const;
    void startPage();
    void setBold(bool bold);

    QPainter& p_;
    int w_;
    int h_;
    int margin_;
    int leftX_;
    int rightX_;
    int labelWidth_;
    int valueGap_ = 50;
    int y_ = 0;
    int lineHeight_ = 0;
    int lineStep_ = 0;
    int pages_ = 1;
    bool bold_ = false;
};

// The lines joined with CR LF, as the clipboard gets them.
std::string ClipboardText(const std::vector<std::string>& lines);

// The first lines of every scan's clipboard text (numbered from 0): the
// maker, empty, the title, empty, "Scan Type", "Comment"; line 6, the range,
// is the dialog's.
std::vector<std::string> ClipboardHeader(const std::string& scanDescription,
                                         const std::string& containerDescription,
                                         const std::string& type, const std::string& comment);

// The maker named in line 0.
inline constexpr const char* kMakerName = "Qorv";

} // namespace vexa
