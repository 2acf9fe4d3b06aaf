/*
 * A QPainter opened on the recorder draws through the nested engine, which appends each text item
 * to the public list and drops pixmaps and polygons. Lookups walk that list in drawing order.
 * Nothing here empties it, so several reports painted on one recorder add up, and a test that
 * wants a clean list takes a new recorder.
 */
#pragma once
// A paint device that records the texts drawn on it with their baseline
// positions, so that a report's rows can be checked without reading pixels.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>

#include <string>
#include <vector>

namespace vexa::test {

struct DrawnText {
    std::string text;  // Latin-1
    double x = 0, y = 0;
};

class TextRecorder : public QPaintDevice {
public:
    // The engine keeps a reference to this object, so it is built last and lives exactly as long
    // as the recorder.
    TextRecorder(int width, int height) : width_(width), height_(height), engine_(*this) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

    std::vector<DrawnText> texts;

    // The first text equal to `text`; nullptr when none.
    const DrawnText* find(const std::string& text) const
    {
        for (const DrawnText& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    bool has(const std::string& text) const { return find(text) != nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return width_;
        case PdmHeight: return height_;
        // 254 / 960 is 25.4 mm per inch at 96 dots per inch, in integers: 800 pixels give 211 mm.
        case PdmWidthMM: return width_ * 254 / 960;
        case PdmHeightMM: return height_ * 254 / 960;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 96;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& owner) : owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            // The position arrives in the painter's logical coordinates. After translate(10, 5), a
            // text drawn at (0, 0) is recorded at (10, 5).
            const QPointF at = painter()->transform().map(p);
            owner_.texts.push_back({item.text().toLatin1().toStdString(), at.x(), at.y()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder& owner_;
    };

    int width_, height_;
    // Mutable because paintEngine() is const but must hand out a non-const pointer.
    mutable Engine engine_;
};

} // namespace vexa::test
