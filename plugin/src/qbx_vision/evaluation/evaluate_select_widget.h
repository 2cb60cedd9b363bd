#ifndef TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_SELECT_WIDGET_H
#define TARNVIEW_QBX_VISION_EVALUATION_EVALUATE_SELECT_WIDGET_H

#include <map>
#include <queue>
#include <string>
#include <utility>

#include <QColor>
#include <QFont>
#include <QWidget>

#include "qbx_vision/evaluation/evaluate_types.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tarnview {

// The choice and result part of the evaluation dialog: one check-box tree per decoder
// kind (a decoder row over one row per test format) with the channel count or a state
// in a right-aligned second column. The dialog body lays the trees out; this widget
// owns them and their state. Decoder kinds this machine lacks are greyed out and left
// out of every later operation. GUI thread only.
class EvaluateSelectWidget : public QWidget {
    Q_OBJECT
public:
    explicit EvaluateSelectWidget(QWidget* parent = nullptr);
    ~EvaluateSelectWidget() override;

    void Initialize();
    std::map<int, QTreeWidget*>& GetDecoderWidgetMap() { return decoderWidgets; }
    void InitDecodeBoxState(const std::map<int, bool>& devices, const std::map<int, std::map<int, int>>& records);
    void UpdateDecodeBoxEnableState(bool enable);
    void UpdateEvaluateQueue(std::queue<std::pair<int, int>>& queue);
    void UpdateDecodePerformanceState(int decoderType, int formatType, int channels);

signals:
    void DecodeBoxStateChanged(bool isEnabled);

private:
    void InitDecodeModeItem(QTreeWidgetItem* item, int decoderType, const std::string& text);
    void InitDecodeFormatItem(QTreeWidgetItem* item, int formatType, const std::string& text);
    void UpdateTreeItemState(QTreeWidgetItem* item);
    void UpdateParentItem(QTreeWidgetItem* item);
    bool IsCheckedItem() const;
    void SetDecodeBoxState(QTreeWidgetItem* item, bool enable);
    void InitDecodeBoxEnable(QTreeWidgetItem* decoderRow);
    void InitDecodeBoxDisable(QTreeWidgetItem* decoderRow);
    void SetDecodeRecord(QTreeWidgetItem* decoderRow, int decoderType,
                         const std::map<int, std::map<int, int>>& records);

    std::map<int, QTreeWidget*> decoderWidgets;
    // Rows of the decoder kinds that can be used; an unavailable kind leaves this map.
    std::map<int, QTreeWidgetItem*> decoderItems;
    EvaluateHelper tables;
    int numberBase = 10;
    QColor resultColor {"#4CBF69"};
    QColor greyColor {"#333333"};
    int nameColumn = 0;
    int resultColumn = 1;
    // Qt 5 weighs fonts 0 to 99: bold and normal stand for the weights 750 and 400.
    QFont decoderFont {"Ubuntu-Bold", 10, QFont::Bold, false};
    QFont formatFont {"Ubuntu", 10, QFont::Normal, false};
    int columnCount = 2;
    int nameColumnWidth = 300;
};

} // namespace tarnview

#endif
