#pragma once
// Decays and responses for the fit dialog tests, made here from a model of
// the instrument: exponentials convolved with a Gaussian response (the
// response's samples joined by the trapezoid rule), a background, and
// Poisson noise from a fixed seed.

#include "PlotTestSupport.h"
#include "core/TTimeScan.h"

#include <QString>

#include <memory>
#include <vector>

namespace vexa::test {

struct DecayComponent {
    double amplitude; // counts per unit of convolved response
    double tauCh;     // lifetime, channels
};

// Expected counts of channels 0..n-1: background plus the components
// convolved with the response exp(-(i - centre)^2 / (2 sigma^2)) x peak.
std::vector<float> modelDecay(int n, double background, const std::vector<DecayComponent>& components,
                              double centre, double sigma);
// The response itself: peak x exp(-(i - centre)^2 / (2 sigma^2)).
std::vector<float> modelResponse(int n, double peak, double centre, double sigma);
// Poisson counts with these means (seeded, so every run sees the same data).
std::vector<float> withPoissonNoise(const std::vector<float>& mean, unsigned seed);

// A decay scan (statistics 0, Poisson) from channel 0 with the given step.
std::unique_ptr<TTimeScan> decayScan(const std::string& name, float stepNs, std::vector<float> counts,
                                     const std::string& typeName = "Time Scan");

// Data > Scale... of the window by the factor as typed, Apply, into a new
// window: that window (nullptr when none opened).
TPlot2DDlg* scaleIntoNewWindow(TPlot2DDlg& window, const char* factor);

// The text of a printed PDF file as pdftotext -layout gives it (empty when
// the file or the tool is missing).
QString pdfText(const QString& pdf);
// Whether the text holds the words of a line in this order, with any
// amount of white space between them.
bool containsLine(const QString& text, const QString& line);

} // namespace vexa::test
