#ifndef TARNVIEW_OBJECT_ARRAY_CLASSIFICATION_SETTING_PROPERTY_H
#define TARNVIEW_OBJECT_ARRAY_CLASSIFICATION_SETTING_PROPERTY_H

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <rviz/properties/line_edit_with_button.h>
#include <rviz/properties/property.h>

class QPainter;

namespace tarnview {

struct ObjectArraySettings;
class ClassificationProperty;

// The fixed pool of 14 colour pairs that new classification records take their colours
// from, by value modulo the pool size.
class ObjectColors {
public:
    enum ColorCol { CUBE = 0, POLYGON = 1 };
    static QColor GetColor(unsigned int index, ColorCol col);
    static const std::vector<std::vector<QColor>> pool;
};

// Editor of the group's cell: only its "Add" button is drawn.
class ClassificationSettingEditor : public rviz::LineEditWithButton {
    Q_OBJECT
public:
    explicit ClassificationSettingEditor(QWidget* parent);
    static void PaintNoticeImage(QPainter& painter, const QRect& rect, const QPixmap& pixmap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// "Classification Setting": one ClassificationProperty child per classification record,
// kept in step with the settings' classification map; records are added with the "Add"
// button (at most 255), removed by their own "Remove", and saved and loaded with the
// rviz configuration. GUI thread only.
class ClassificationSettingProperty : public rviz::Property {
    Q_OBJECT
public:
    static constexpr int kMaxRecords = 255;

    ClassificationSettingProperty(std::unique_ptr<ObjectArraySettings>& settings, const QString& name,
                                  const QVariant& defaultValue, const QString& description,
                                  rviz::Property* parent, const char* changedSlot, QObject* receiver);

    void InitDefaultClassifications();
    ClassificationProperty* AddChildAndSetSignals(unsigned int value);
    void DeleteAllChildren();
    void SetName();
    int GetRowCount() const { return rowCount; }

    bool paint(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option) override;
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

Q_SIGNALS:
    void SubChanged();

public Q_SLOTS:
    void OnClassificationChanged();
    void OnEditorButtonClick();
    void OnChildDeleted(int32_t value);

private:
    void Connect(ClassificationProperty* record);
    int SmallestFreeValue() const;

    QString baseName;
    std::unique_ptr<ObjectArraySettings>& settings;
    int32_t rowCount = 0;
    QPointer<ClassificationSettingEditor> editor;  // owned by the item view
};

}  // namespace tarnview

#endif
