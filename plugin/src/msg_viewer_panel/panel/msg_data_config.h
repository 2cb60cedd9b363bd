#ifndef TARNVIEW_MSG_VIEWER_PANEL_PANEL_MSG_DATA_CONFIG_H
#define TARNVIEW_MSG_VIEWER_PANEL_PANEL_MSG_DATA_CONFIG_H

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <rviz/config.h>

#include "msg_viewer_panel/data/msg_record_struct.h"

class QGridLayout;

namespace tarnview {

class KeyValueItem;
class MsgDataPanel;
class TableModel;

// Writes every display panel of the message viewer under "panelList" of the panel's
// "MsgDataPanel" configuration child, and reads them back as descriptions that the panel
// turns into display panels. Keeps nothing between calls. GUI thread only.
class MsgDataConfig : public QObject {
    Q_OBJECT

public:
    using Constants = QVector<QPair<int, QString>>;

    explicit MsgDataConfig(QObject* parent = nullptr);

    void OnInitialize();
    void Save(rviz::Config config) const;
    // Newly created descriptions, ascending by panel number; the caller owns them.
    QVector<MsgRecordStruct::PanelData*> Load(const rviz::Config& config);

private:
    void SavePanel(int index, rviz::Config config) const;
    void SaveReeditPanel(int index, rviz::Config config) const;
    void SaveArrayPanel(int index, rviz::Config config) const;
    void SaveKeyValuePanel(int index, rviz::Config config) const;
    void SaveKeyValueColor(const QString& fieldName, const QString& nickName, rviz::Config config) const;
    void SaveConstants(const Constants& constants, rviz::Config config) const;
    void HandleArrayFields(TableModel* model, QVector<QString>& fields, QMap<QString, Constants>& constants) const;
    void HandleArrayColors(const QString& topic, QVector<QString>& fields, QMap<QString, QString>& types) const;
    QVector<KeyValueItem*> OrderKeyValueItems(QGridLayout* layout) const;
    // A restored panel whose view state is not applied yet is saved as it was loaded.
    void SaveLoadedArrayPanel(int index, const MsgRecordStruct::ArrayPanelData& data, rviz::Config config) const;
    void SaveLoadedKeyValuePanel(const MsgRecordStruct::KeyValuePanelData& data, rviz::Config config) const;
    void SaveFieldList(const QVector<MsgRecordStruct::FieldData>& fields, rviz::Config config) const;

    void LoadPanel(const rviz::Config& config, MsgRecordStruct::PanelData* data);
    void LoadReeditPanel(const rviz::Config& config, MsgRecordStruct::PanelData* data);
    void LoadArrayPanel(const rviz::Config& config, MsgRecordStruct::PanelData* data);
    void LoadKeyValuePanel(const rviz::Config& config, MsgRecordStruct::PanelData* data);
    QMap<int, MsgRecordStruct::FieldData> LoadFields(const rviz::Config& config);
    void LoadField(MsgRecordStruct::FieldData& data, rviz::Config config);

    MsgDataPanel* panel = nullptr;  // the owning panel, not owned
};

}  // namespace tarnview

#endif
