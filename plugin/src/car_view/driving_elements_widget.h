#ifndef TARNVIEW_CAR_VIEW_DRIVING_ELEMENTS_WIDGET_H
#define TARNVIEW_CAR_VIEW_DRIVING_ELEMENTS_WIDGET_H

// What the road, traffic and scene widgets share: the style sheet and the layout file read
// the same way, a logical canvas of the size in the layout file's size group scaled to the
// widget (nothing is painted while that size is unknown), and updates that log what they
// throw. GUI thread only.

#include <initializer_list>

#include <QWidget>

#include "car_view/driving_resources.h"

class QPainter;
class QSettings;
class QSvgRenderer;

namespace tarnview {

class DrivingElementsWidget : public QWidget {
    Q_OBJECT
public:
    ~DrivingElementsWidget() override;

    // Loads the style sheet, the canvas size, the pictures and the layout; called once
    // before showing.
    void ReadConf();

protected:
    // The canvas size is read from `sizeGroup`, the layout from `layoutGroup`; `logModule`
    // names the log lines of what an update throws.
    DrivingElementsWidget(const char* sizeGroup, const char* layoutGroup, const char* logModule);

    // The pictures and the tables of texts and pictures chosen by message values.
    virtual void LoadPictures() = 0;
    // The positions and sizes, from inside the layout group.
    virtual void ReadLayout(const QSettings& settings) = 0;
    // Paints on the scaled canvas.
    virtual void Paint(QPainter& painter) = 0;
    // How much the canvas is scaled in both directions: as much as fits the widget.
    virtual double ScaleFactor() const;

    void paintEvent(QPaintEvent* event) final;
    // Antialiasing on and the painter scaled to the canvas.
    void SetScale(QPainter& painter) const;
    int ReferenceWidth() const { return referenceWidth; }
    int ReferenceHeight() const { return referenceHeight; }

    // Runs `work` (an update of the values), logging whatever it throws.
    template <typename Work>
    void Guarded(Work&& work) const
    {
        RunGuarded(logModule, work);
    }

    // One integer of the layout file and where it goes.
    struct IntSetting {
        const char* key;
        int* value;
    };
    static void ReadInts(const QSettings& settings, std::initializer_list<IntSetting> keys);
    // Renders a picture at `ratio` of its natural size with its top-left corner at (x, y).
    static void DrawScaled(QPainter& painter, QSvgRenderer& renderer, double x, double y, double ratio = 1.0);

private:
    const char* const sizeGroup;
    const char* const layoutGroup;
    const char* const logModule;
    int referenceWidth = 0;
    int referenceHeight = 0;
};

}  // namespace tarnview

#endif
