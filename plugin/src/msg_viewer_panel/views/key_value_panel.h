/*
 * Declares KeyValuePanel, a QWidget that owns a status bar and a grid for one topic and passes
 * colour, alignment, column and timer settings on to them.
 */
#ifndef TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_PANEL_H
#define TARNVIEW_MSG_VIEWER_PANEL_VIEWS_KEY_VALUE_PANEL_H

#include <string>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tarnview {

class KeyValueGrid;
class MsgRecord;
class StatusBarView;

// One topic of a key-value display panel: its status bar above the grid of its fields.
class KeyValuePanel : public QWidget {
    Q_OBJECT

public:
    KeyValuePanel(const std::string& topic, MsgRecord& record, QWidget* parent = nullptr);

    void InitKeyValuePanel();
    void UpdateKeyValuePanel(const std::string& topic);
    void SetBackgroundColor(const QString& color);
    void SetAlignment(const Qt::Alignment& alignment);
    StatusBarView* GetStatusBarView() const { return statusBar; }
    KeyValueGrid* GetKeyValueGrid() const { return grid; }
    int GetHeight() const;
    void AdjustLayout(int columns);
    void StartTimer(bool start);
    const std::string& GetTopic() const { return topic; }

signals:
    void SignalConfigChanged();

private:
    // Held by reference and handed to both children, so the record must outlive the panel.
    MsgRecord& record;
    QString gridStyleSheet = ":/tableKeyValue/key_value_grid.qss";
    QString panelStyleSheet = ":/tableKeyValue/key_value_panel.qss";
    QVBoxLayout* layout = nullptr;
    // Both stay null until InitKeyValuePanel creates them, and the getters return null before
    // that.
    StatusBarView* statusBar = nullptr;
    KeyValueGrid* grid = nullptr;
    std::string topic;
};

}  // namespace tarnview

#endif
