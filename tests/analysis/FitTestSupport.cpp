/*
 * Makes synthetic decay data for the fit dialog tests and helps check what the dialogs produce.
 * Data passes as plain vectors: the Gaussian response is folded into the expected counts, these
 * can be replaced by random draws, and the result is moved into a scan. The other helpers read a
 * printed PDF back as text, search it, and drive the scale dialog to get a second window.
 */
#include "FitTestSupport.h"

#include "analysis/OneOperandDialogs.h"
#include "plots/TPlot2DDlg.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>

#include <cmath>
#include <random>

namespace vexa::test {

std::vector<float> modelResponse(int n, double peak, double centre, double sigma)
{
    std::vector<float> r(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i)
        r[size_t(i)] = float(peak * std::exp(-(i - centre) * (i - centre) / (2 * sigma * sigma)));
    return r;
}

std::vector<float> modelDecay(int n, double background, const std::vector<DecayComponent>& components,
                              double centre, double sigma)
{
    const std::vector<float> r = modelResponse(n, 1.0, centre, sigma);
    std::vector<double> sum(size_t(n), background);
    for (const DecayComponent& c : components) {
        // Decay over one channel: a lifetime of 10 channels gives exp(-0.1), about 0.905.
        const double e = std::exp(-1.0 / c.tauCh);
        double conv = 0;
        // A running sum makes the convolution one pass per component. Starting at 1, since each
        // step needs the previous sample, leaves channel 0 at the background. With samples 0, 1, 0
        // and e = 0.5, conv is 0.5 and then (0.5 + 0.5) x 0.5 = 0.5.
        for (int i = 1; i < n; ++i) {
            // The response's samples i-1 and i joined by the trapezoid rule.
            conv = (conv + r[size_t(i - 1)] / 2.0) * e + r[size_t(i)] / 2.0;
            sum[size_t(i)] += c.amplitude * conv;
        }
    }
    return std::vector<float>(sum.begin(), sum.end());
}

std::vector<float> withPoissonNoise(const std::vector<float>& mean, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<float> counts(mean.size());
    for (size_t i = 0; i < mean.size(); ++i) {
        // The distribution requires a mean above 0, so empty channels get a tiny one that
        // practically always draws 0.
        std::poisson_distribution<int> poisson(std::max(double(mean[i]), 1e-9));
        counts[i] = float(poisson(generator));
    }
    return counts;
}

std::unique_ptr<TTimeScan> decayScan(const std::string& name, float stepNs, std::vector<float> counts,
                                     const std::string& typeName)
{
    auto s = std::make_unique<TTimeScan>(name, 5000, typeName);
    // The size must be read before counts is moved from below.
    s->SetTimeAxis(int32_t(counts.size()), 1, stepNs, 1, 0);
    s->SetAxisTitles("Time", "ns", "Counts");
    s->SetAcqTime(60);
    s->Data() = std::move(counts);
    s->UpdateYRange();
    return s;
}

QString pdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // False if the tool cannot start or runs beyond 20 s.
    if (!text.waitForFinished(20000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

bool containsLine(const QString& text, const QString& line)
{
    // Words are escaped because report lines hold pattern characters, as in "Shift (ch) : 0".
    QStringList words = line.simplified().split(QLatin1Char(' '));
    for (QString& w : words)
        w = QRegularExpression::escape(w);
    // A match may begin mid-line after white space but must reach the line's end, so "30 to 90" is
    // not found in "30 to 900".
    const QRegularExpression pattern(QStringLiteral("(^|\\s)") + words.join(QStringLiteral("\\s+")) +
                                     QStringLiteral("[ \\t]*$"),
                                     QRegularExpression::MultilineOption);
    return text.contains(pattern);
}

TPlot2DDlg* scaleIntoNewWindow(TPlot2DDlg& window, const char* factor)
{
    // Only a grown count shows that Apply opened a window.
    const size_t before = TPlot2DDlg::openWindows().size();
    TDataScaleDlg s(window);
    s.show();
    s.findChild<QLineEdit*>(QStringLiteral("EditFactor"))->setText(QString::fromLatin1(factor));
    QTest::mouseClick(s.findChild<QPushButton*>(QStringLiteral("ButtonApply")), Qt::LeftButton);
    return TPlot2DDlg::openWindows().size() > before ? TPlot2DDlg::openWindows().back() : nullptr;
}

} // namespace vexa::test
