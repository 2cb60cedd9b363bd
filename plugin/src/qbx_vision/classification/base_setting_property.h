#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_BASE_SETTING_PROPERTY_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_BASE_SETTING_PROPERTY_H

#include <cstdint>
#include <memory>

#include <QString>
#include <QStringList>
#include <rviz/properties/property.h>

#include "qbx_vision/pipeline/ipp_parameters.h"

namespace rviz {
class Config;
} // namespace rviz

namespace tarnview {

class BaseClassifications;

// A "Classification Setting" group: the classification rows of one perception input
// of a vision item, named with their count ("Classification Setting (8)"), with an
// "Add" button in its value cell and its rows kept in the rviz configuration. The
// owner saves it under the fixed key "Classification Setting" and renames it to that
// before loading. What depends on the input is left to the subclasses.
// GUI thread only.
class BaseSettingProperty : public rviz::Property {
    Q_OBJECT
public:
    // A group holds at most this many rows; class values range over 0..255.
    static constexpr int32_t maximumRows = 256;

    BaseSettingProperty(const std::unique_ptr<IppParameters>& parameters, const QString& description);
    ~BaseSettingProperty() override;

    void SetName();
    void InitDefaultValue(const QStringList& texts);
    int32_t GetItemCount() const { return itemCount; }

    bool paint(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option) override;
    // Replaces every row by the saved ones, each filed under its saved class value.
    void load(const rviz::Config& config) override;
    void save(rviz::Config config) const override;

    virtual void ClearSettingClassificationItems();
    virtual void CreateClassificationItem(uint32_t index, QString name) = 0;
    virtual void AddClassificationItem(uint32_t index, QString name) = 0;
    virtual void CleanIppClassifications() = 0;

public Q_SLOTS:
    void OnAddButtonClick();

protected:
    // Puts a new row into the tree: at the position equal to its class value (appended
    // when there are fewer rows), or appended while a saved configuration is loaded so
    // that the rows keep their saved order.
    void InsertClassificationRow(BaseClassifications* row, uint32_t value);

    const QString baseName;
    const std::unique_ptr<IppParameters>& ippParameters;
    int32_t itemCount = 0;
    uint32_t newItemValue = 0;

private:
    bool loadingRows = false;
};

} // namespace tarnview

#endif
