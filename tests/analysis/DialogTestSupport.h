#pragma once
// What the processing-dialog tests share: a plot-window fixture that
// uninstalls the dialog factory when it ends, and small helpers to find a
// dialog's controls by name, press its buttons and read the windows a run
// opened.

#include "PlotTestSupport.h"

#include "core/TScan.h"
#include "plots/PlotActions.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace vexa::test {

class ProcessingDialogFixture : public PlotWindowFixture {
protected:
    void TearDown() override
    {
        installAnalysisDialogFactory(nullptr);
        PlotWindowFixture::TearDown();
    }

    // The container of the window opened last (the one a run made).
    static const TMeasContainer& newest() { return TPlot2DDlg::openWindows().back()->container(); }
    static size_t windowCount() { return TPlot2DDlg::openWindows().size(); }

    template <class W>
    static W* child(QWidget& d, const char* name)
    {
        auto* w = d.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString text(QWidget& d, const char* label) { return child<QLabel>(d, label)->text(); }
    static void click(QWidget& d, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(d, button), Qt::LeftButton);
    }
    // "caption: text" of the last message box, "<none>" before any.
    std::string lastMessage() const
    {
        if (ui.messages().empty())
            return "<none>";
        const MessageBoxCall& m = ui.messages().back();
        return (m.caption + QStringLiteral(": ") + m.text).toStdString();
    }
    static std::vector<float> values(const TMeasurement& m)
    {
        return static_cast<const TScan&>(m).Data().toVector();
    }

    // The widget as it stands once its pending layout is done, saved when
    // VEXA_PLOT_PNG_DIR is set.
    static void savePictureOf(QWidget& widget, const char* name)
    {
        // Nested layouts settle one level per pass of posted events.
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::processEvents();
        savePicture(widget.grab().toImage(), name);
    }
};

} // namespace vexa::test
