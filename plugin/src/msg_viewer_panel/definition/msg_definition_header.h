#ifndef TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_HEADER_H
#define TARNVIEW_MSG_VIEWER_PANEL_DEFINITION_MSG_DEFINITION_HEADER_H

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tarnview {

// The bar above a tree of the "Show in Panel" dialog: a select-all check box, a caption
// and a checkable search button. The selection page drives it; it holds only its layout.
class MsgDefinitionHeader : public QWidget {
    Q_OBJECT

public:
    explicit MsgDefinitionHeader(QWidget* parent = nullptr);
    ~MsgDefinitionHeader() override;

    void InitHeader();
    QPushButton* GetIconButton() const { return iconBtn; }
    QCheckBox* GetCheckBox() const { return checkBox; }
    void SetHeaderText(const QString& text);
    // Names the title bar (not the header): "topicHeader" or "fieldHeader".
    void SetHeaderObjectName(const QString& name);

private:
    QWidget* headerWidget = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QLabel* nameLabel = nullptr;
    QPushButton* iconBtn = nullptr;
    QCheckBox* checkBox = nullptr;
};

}  // namespace tarnview

#endif
