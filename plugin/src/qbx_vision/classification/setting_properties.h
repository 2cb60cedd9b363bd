#ifndef TARNVIEW_QBX_VISION_CLASSIFICATION_SETTING_PROPERTIES_H
#define TARNVIEW_QBX_VISION_CLASSIFICATION_SETTING_PROPERTIES_H

#include <cstdint>
#include <memory>

#include "qbx_vision/classification/base_setting_property.h"

namespace tarnview {

// The "Classification Setting" groups of the four classified inputs. Each keeps one
// table of the vision item's IppParameters in step with its rows: it writes a row's
// entry before creating the row, erases it when the row is removed and empties the
// table when all rows go. Every write holds the parameters' mutex and raises their
// change mark; the mutex is never held while a row is created or inserted.

// Objects: 8 default rows, object colours, text "not_configured" for added rows.
class ObjectSettingProperty : public BaseSettingProperty {
    Q_OBJECT
public:
    explicit ObjectSettingProperty(const std::unique_ptr<IppParameters>& parameters);
    ~ObjectSettingProperty() override;

    void Initialize();

public Q_SLOTS:
    void AddClassificationItem(uint32_t index, QString name) override;
    void OnChildDeleted(uint32_t index);
    void CreateClassificationItem(uint32_t index, QString name) override;
    void CleanIppClassifications() override;
};

// Traffic lights (image rectangles): 5 default rows, traffic-light colours.
class ImageRectangleSettingProperty : public BaseSettingProperty {
    Q_OBJECT
public:
    explicit ImageRectangleSettingProperty(const std::unique_ptr<IppParameters>& parameters);
    ~ImageRectangleSettingProperty() override;

    void Initialize();
    void CreateClassificationItem(uint32_t index, QString name) override;
    void AddClassificationItem(uint32_t index, QString name) override;
    void CleanIppClassifications() override;

public Q_SLOTS:
    void DeleteChildClassification(uint32_t index);
};

// Road lines (image lines): 2 default rows (0 dashed, 1 solid), green, thickness 2.
class ImageLineSettingProperty : public BaseSettingProperty {
    Q_OBJECT
public:
    explicit ImageLineSettingProperty(const std::unique_ptr<IppParameters>& parameters);
    ~ImageLineSettingProperty() override;

    void Initialize();
    void CreateClassificationItem(uint32_t index, QString name) override;
    void AddClassificationItem(uint32_t index, QString name) override;
    void CleanIppClassifications() override;
    void DeleteChildClassification(uint32_t index);
};

// Semantic segmentation: 8 default rows, segmentation colours at alpha 102.
class SemanticSegmentationSettingProperty : public BaseSettingProperty {
    Q_OBJECT
public:
    explicit SemanticSegmentationSettingProperty(const std::unique_ptr<IppParameters>& parameters);
    ~SemanticSegmentationSettingProperty() override;

    void Initialize();

public Q_SLOTS:
    void OnChildDeleted(uint32_t index);
    void AddClassificationItem(uint32_t index, QString name) override;
    void CleanIppClassifications() override;
    void CreateClassificationItem(uint32_t index, QString name) override;
};

} // namespace tarnview

#endif
