#ifndef TARNVIEW_OFFSET_SETTINGS_TOPIC_WIDGETS_H
#define TARNVIEW_OFFSET_SETTINGS_TOPIC_WIDGETS_H

#include <map>
#include <set>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QStringList>

class QCheckBox;
class QHBoxLayout;
class QPushButton;

// The message types to filter the topic list by: "All", "unknown" for file topics the
// master does not know, then the types of the listed topics.
class TypeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TypeComboBox(QWidget* parent = nullptr);

    void SetTopics(const QStringList& topics) { fileTopics_ = topics; }
    void SetItem();
    void Refresh();
    void SetTypeBoxStyle(const QString& styleName);
    const QStringList& GetDisplayTypeList() const { return displayTypes_; }

private:
    std::set<QString> types_;
    QStringList fileTopics_;
    QStringList displayTypes_;
};

// The search field with its lens button inside at the right end.
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr) : QLineEdit(parent) {}

    void SetSearchButton(QPushButton* button) { searchButton_ = button; }
    void SetSearchBoxHeight(int height);
    void SetStyle(int height);

private:
    QHBoxLayout* layout_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    const QString lensStyle_ = ":/qss/search_lens_qpushbutton.qss";
    const QString boxStyle_ = ":/qss/search_box_qlineedit.qss";
};

// One check box per topic of the master and of the offset filter file.
class TopicList : public QListWidget {
    Q_OBJECT
public:
    explicit TopicList(QWidget* parent = nullptr) : QListWidget(parent) {}
    ~TopicList() override;

    void SetTypeComboBox(TypeComboBox* box) { typeBox_ = box; }
    void SetSearchButton(QPushButton* button) { searchButton_ = button; }
    void SetSearchBox(SearchBox* box) { searchBox_ = box; }
    void SetTopicsCheckBox(QCheckBox* box) { header_ = box; }
    void InitTopicListConnection() const;
    void SetTopicListStyle(const QString& styleName);

    void SetTopicStatus(const QStringList& fileTopics);
    void Refresh();
    void DisplayTopic(const QString& search, const QString& type);
    void BuildTopicList();
    void ClearItem();

    // Every listed topic with its state, the shown rows' ticks included.
    std::map<QString, Qt::CheckState> GetTopicListCheckStatus();
    // Whether any tick differs from the state of the last refresh, shown or not.
    bool IsTopicModified() const;
    void SetNodeCheckBoxStyle(QCheckBox* checkBox) const;

    // Test access: the check box of a topic's row, or null when it is not shown.
    QCheckBox* RowCheckBox(const QString& topic) const;

public slots:
    void SearchFilter();
    void TypeFilter(const QString& text);
    void OtherTopicStateChanged(int state);
    void TopicStateChanged();

private:
    // Takes the shown rows' ticks into the working states before the rows go away.
    void StoreShownStates();
    QCheckBox* RowBox(int row) const;

    TypeComboBox* typeBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    SearchBox* searchBox_ = nullptr;
    QCheckBox* header_ = nullptr;
    std::map<QString, Qt::CheckState> shownStates_;
    // Working states: the refresh's states with the user's ticks applied.
    std::map<QString, Qt::CheckState> topicStates_;
    // The states as the last refresh set them, for the change check.
    std::map<QString, Qt::CheckState> refreshStates_;
    std::map<QString, QString> topicTypes_;
    QStringList notOffsettable_;
    const QString checkBoxStyle_ = ":/qss/node_qcheckbox.qss";
};

#endif
