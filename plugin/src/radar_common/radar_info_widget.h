#ifndef TARNVIEW_RADAR_COMMON_RADAR_INFO_WIDGET_H
#define TARNVIEW_RADAR_COMMON_RADAR_INFO_WIDGET_H

#include <cstdint>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <boost/shared_ptr.hpp>
#include <custom/RadarDetectArray.h>
#include <custom/RadarTrackArray.h>

#include "common/set_qss.h"

class QHBoxLayout;
class QStandardItemModel;
class QStyledItemDelegate;
class QTableView;

namespace tarnview {

// The content of a radar display's floating "Detail Panel": a read-only table with a fixed
// number of rows (250 detections or 100 tracks, the most the visuals draw) and one column per
// field. All items are made once; a message only replaces their texts. GUI thread only.
class RadarInfoWidget : public QWidget {
public:
    explicit RadarInfoWidget(QWidget* parent = nullptr);

    void InitializeForDetect();
    void InitializeForTrack();
    void ShowMsg(const boost::shared_ptr<const custom::RadarDetectArray>& msg);
    void ShowMsg(const boost::shared_ptr<const custom::RadarTrackArray>& msg);

    QTableView* GetTableView() const { return tableView; }
    QStandardItemModel* GetModel() const { return model; }

private:
    void Initialize(const QStringList& headers, uint32_t rows, QStyledItemDelegate* delegate);

    QTableView* tableView = nullptr;
    QStandardItemModel* model = nullptr;
    QHBoxLayout* layout = nullptr;
    // A table sheet that fails to load is logged under the offset settings panel's module, as it
    // always has been; named here so that the radar does not depend on that panel's folder.
    SetQss qss{ModuleLog{"OffsetSettings"}};
    QString qssPath = ":/qss/table_view.qss";
    QStringList detectHeaders{"id",  "x",   "y",     "vx",  "vy",           "rcs",
                              "snr", "exist", "false", "mov", "invalidState", "ambiguity"};
    QStringList trackHeaders{"id",     "lifetime", "x",      "y",           "vx",        "vy",       "ax",
                             "ay",     "rcs",      "snr",    "orientation", "length",    "width",    "height",
                             "underpass", "overpass", "exist", "mov",       "trackState", "trackType"};
    uint32_t maxDetectRows = 250;
    uint32_t maxTrackRows = 100;
    int fontPixelSize = 12;
};

}  // namespace tarnview

#endif
