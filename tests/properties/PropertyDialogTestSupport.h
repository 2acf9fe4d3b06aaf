#pragma once
// Shared pieces of the property-dialog tests: a plot-window fixture that
// finds a dialog's controls, tells the last message, and runs Properties on
// a window with the program's dialogs while a callback acts in each modal
// showing.
#include "PlotTestSupport.h"
#include "TypeText.h"

#include "plots/PlotActions.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropGeneralContDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

namespace vexa::test {

class PropertyDialogFixture : public PlotWindowFixture {
protected:
    template <class T = QLineEdit>
    static T* field(QWidget& d, const char* name)
    {
        auto* f = d.findChild<T*>(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    std::string lastMessage() const
    {
        if (ui.messages().empty())
            return "<none>";
        const MessageBoxCall& m = ui.messages().back();
        return (m.caption + ": " + m.text).toStdString();
    }
    // Properties on the window; `onShow` acts in each showing of the scan
    // dialog it opens (which the callback closes) and answers whether the
    // dialog is to be shown again. Answers the number of showings.
    int runProperties(TPlot2DDlg* w, const std::function<bool(TPropGeneralScanDlg&)>& onShow)
    {
        PropertyDialogs dialogs;
        installPropertyDialogFactory(&dialogs);
        int showings = 0;
        // The steps still waiting when Properties returns (it showed no scan
        // dialog) go with this object, not into a later test.
        QObject steps;
        std::function<void()> step = [&] {
            auto* d = qobject_cast<TPropGeneralScanDlg*>(QApplication::activeModalWidget());
            if (!d) {
                QTimer::singleShot(0, &steps, step);
                return;
            }
            ++showings;
            if (onShow(*d))
                QTimer::singleShot(0, &steps, step);
        };
        QTimer::singleShot(0, &steps, step);
        w->PropertiesClick();
        installPropertyDialogFactory(nullptr);
        return showings;
    }
    // Properties on the window, "Edit values" ticked, `text` typed by keys
    // over the field and OK clicked, then Cancel: whether OK left the
    // dialog open.
    bool typeAndClickOk(TPlot2DDlg* w, const char* name, const QString& text)
    {
        bool stayedOpen = false;
        runProperties(w, [&](TPropGeneralScanDlg& d) {
            QTest::mouseClick(d.findChild<QCheckBox*>("chkGenScanEditValues"), Qt::LeftButton);
            auto* edit = field(d, name);
            edit->selectAll();
            typeText(edit, text);
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanOK"), Qt::LeftButton);
            stayedOpen = d.isVisible();
            QTest::mouseClick(field<QPushButton>(d, "btnGenScanCancel"), Qt::LeftButton);
            return false;
        });
        return stayedOpen;
    }
    // The object name of the scan dialog that Properties shows (cancelled).
    std::string dialogShownBy(TPlot2DDlg* w)
    {
        std::string name;
        runProperties(w, [&name](TPropGeneralScanDlg& d) {
            name = d.objectName().toStdString();
            d.btnGenScanCancelClick();
            return false;
        });
        return name;
    }
};

} // namespace vexa::test
