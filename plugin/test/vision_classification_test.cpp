// The classification property families of a vision item in a real rviz property tree:
// editors and colour pool, the four row classes, the four "Classification Setting"
// groups and the "Display Effects" groups, with every change checked in the item's
// IppParameters and every configuration round trip made through rviz's own YAML
// writer and reader.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>
#include <rviz/config.h>
#include <rviz/display.h>
#include <rviz/visualization_manager.h>
#include <rviz/properties/bool_property.h>
#include <rviz/properties/color_property.h>
#include <rviz/properties/float_property.h>
#include <rviz/properties/int_property.h>
#include <rviz/properties/property.h>
#include <rviz/properties/property_tree_model.h>
#include <rviz/properties/property_tree_widget.h>
#include <rviz/properties/string_property.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>

#include "qbx_vision/classification/base_classifications.h"
#include "qbx_vision/classification/classification_editors.h"
#include "qbx_vision/classification/classifications.h"
#include "qbx_vision/classification/display_effects.h"
#include "qbx_vision/classification/setting_properties.h"
#include "qbx_vision/pipeline/ipp_parameters.h"
#include "support/rviz_test_host.h"
#include "support/rviz_yaml.h"

using namespace tarnview;

namespace {

using tarnview_test::ThroughYaml;
using tarnview_test::FromYaml;

// A property tree as rviz shows it: a root, its model and a shown tree widget.
struct Tree {
    // Builds the tree in the order rviz expects: the model takes the root, the widget gets the
    // model, and then the widget is shown and waited on so that pixel checks read a real window.
    Tree()
    {
        tarnview_test::EnsureRosAndQt();
        root = new rviz::Property("root");
        model = std::make_unique<rviz::PropertyTreeModel>(root);
        widget = std::make_unique<rviz::PropertyTreeWidget>();
        widget->setModel(model.get());
        widget->resize(520, 700);
        widget->show();
        // qWaitForWindowExposed returns false if the window is not exposed within its timeout;
        // tests that read painted pixels assert this flag instead of failing later on a blank
        // grab.
        exposed = QTest::qWaitForWindowExposed(widget.get());
    }

    // The model's index for a property points at column 0, its name; the sibling in the same row
    // at column 1 is the cell that shows and edits the value, used to open editors and to find
    // paint areas.
    QModelIndex ValueCell(rviz::Property* property) const
    {
        const QModelIndex index = model->indexOf(property);
        return index.sibling(index.row(), 1);
    }

    rviz::Property* root = nullptr;
    std::unique_ptr<rviz::PropertyTreeModel> model;  // owns the root
    std::unique_ptr<rviz::PropertyTreeWidget> widget;
    // Stays false when the window was not shown in time; only the tests that grab the screen check
    // it.
    bool exposed = false;
};

// A vision item's parameters with its holder, as the display keeps them.
struct Item {
    // The properties given item.parameters write into this one record, as the checks on Config()
    // show; Config returns a reference into it, so edits made through it are seen by those
    // properties too.
    std::unique_ptr<IppParameters> parameters = std::make_unique<IppParameters>();
    IppConfig& Config() const { return parameters->config; }
};

// Drops alpha, so comparisons against three-argument QColor values check the channels only; alpha
// is checked on its own where it matters.
QColor Rgb(const ClassificationColor& c)
{
    return QColor(c.red, c.green, c.blue);
}

// Returns nullptr when the child at that position is missing or of another class, which is why
// callers assert on the result before using it.
template <typename Row>
Row* RowAt(rviz::Property* group, int position)
{
    return dynamic_cast<Row*>(group->childAt(position));
}

// Compares every field, alpha included, so a round trip that loses only the alpha is still caught;
// ExpectSameTable picks the overload by the table's entry type.
bool SameEntry(const BoxAndTextClassification& a, const BoxAndTextClassification& b)
{
    return a.value == b.value && a.text == b.text && a.color.red == b.color.red && a.color.green == b.color.green &&
           a.color.blue == b.color.blue && a.color.alpha == b.color.alpha;
}
bool SameEntry(const LineClassification& a, const LineClassification& b)
{
    return a.value == b.value && a.isSolid == b.isSolid && a.scale == b.scale && a.color.red == b.color.red &&
           a.color.green == b.color.green && a.color.blue == b.color.blue && a.color.alpha == b.color.alpha;
}
bool SameEntry(const ValueAndColorClassification& a, const ValueAndColorClassification& b)
{
    return a.value == b.value && a.color.red == b.color.red && a.color.green == b.color.green &&
           a.color.blue == b.color.blue && a.color.alpha == b.color.alpha;
}

// The ASSERTs return from this helper only, so a size mismatch or a missing key ends this table's
// check while the calling test goes on with the others.
template <typename Entry>
void ExpectSameTable(const std::map<uint32_t, Entry>& expected, const std::map<uint32_t, Entry>& actual,
                     const char* table)
{
    ASSERT_EQ(expected.size(), actual.size()) << table;
    for (const auto& entry : expected) {
        const auto found = actual.find(entry.first);
        ASSERT_NE(found, actual.end()) << table << " lacks key " << entry.first;
        EXPECT_TRUE(SameEntry(entry.second, found->second)) << table << " differs at key " << entry.first;
        // Each entry carries its own value, which must equal the key it is stored under; a move
        // that updates the key but not the entry, or the other way round, fails here.
        EXPECT_EQ(found->second.value, found->first) << table;
    }
    // A last check that nothing sits under key 999, a key no test writes.
    EXPECT_EQ(actual.count(999), 0U) << table;
}

// The four classification owners of one vision item, built as the vision display
// builds them, in a tree of their own (destroyed before the parameters).
struct VisionInputs {
    // All four owners get the same parameters, so they write into one IppConfig, and Save and Load
    // below treat them as a single configuration.
    VisionInputs()
    {
        objects = new ObjectDisplayEffects(item.parameters);
        objects->Initialize();
        tree.root->addChild(objects);
        rectangles = new ImgRectDisplayEffects(item.parameters);
        rectangles->Initialize();
        tree.root->addChild(rectangles);
        lines = new ImgLineDisplayEffects(item.parameters);
        lines->Initialize();
        tree.root->addChild(lines);
        segmentation = new SemanticSegmentationSettingProperty(item.parameters);
        segmentation->Initialize();
        tree.root->addChild(segmentation);
    }

    // The segmentation group has no display-effects wrapper, so it is saved one level deeper under
    // "Classification Setting", the key the other three owners use for their nested groups.
    rviz::Config Save() const
    {
        rviz::Config config;
        objects->save(config.mapMakeChild("Objects"));
        rectangles->save(config.mapMakeChild("Rectangles"));
        lines->save(config.mapMakeChild("Lines"));
        segmentation->save(config.mapMakeChild("Segmentation").mapMakeChild("Classification Setting"));
        return config;
    }

    void Load(const rviz::Config& config)
    {
        objects->load(config.mapGetChild("Objects"));
        rectangles->load(config.mapGetChild("Rectangles"));
        lines->load(config.mapGetChild("Lines"));
        // The name is reset to the bare title before loading, as EditedConfigurations also does
        // before a group load; after load the name carries the row count in brackets.
        segmentation->setName("Classification Setting");
        segmentation->load(config.mapGetChild("Segmentation").mapGetChild("Classification Setting"));
    }

    // Declared before tree so that it is destroyed after it: members are destroyed in reverse
    // order, so the tree and its properties go before the parameters they were given.
    Item item;
    Tree tree;
    ObjectDisplayEffects* objects = nullptr;
    ImgRectDisplayEffects* rectangles = nullptr;
    ImgLineDisplayEffects* lines = nullptr;
    SemanticSegmentationSettingProperty* segmentation = nullptr;
};

// Runs ExpectSameTable on all four tables, so one call compares a whole configuration.
void ExpectSameTables(const IppConfig& expected, const IppConfig& actual)
{
    ExpectSameTable(expected.objectClassifications, actual.objectClassifications, "objects");
    ExpectSameTable(expected.rectangleClassifications, actual.rectangleClassifications, "rectangles");
    ExpectSameTable(expected.lineClassifications, actual.lineClassifications, "lines");
    ExpectSameTable(expected.semanticSegmentationClassifications, actual.semanticSegmentationClassifications,
                    "segmentation");
}

// The bounding box of the pixels that differ from `background`.
QRect Painted(const QImage& image, QRgb background)
{
    // Starts as a null rectangle; QRect::united with a null rectangle returns the other one, so
    // the first differing pixel sets the box and each later one widens it. An image that is all
    // background gives an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------
// Editors and colour pool

TEST(ColorPool, GetColorTable)
{
    struct Case {
        unsigned int value;
        int type;
        QColor expected;
    };
    // Types 9 and -1 are outside the named colour types and both give white; value 255 appears for
    // every named type, and line colours 0 and 255 come out the same.
    const std::vector<Case> cases {
        {3, ColorPool::OBJECT_COLOR, QColor(0, 125, 190)},
        {8, ColorPool::OBJECT_COLOR, QColor(255, 204, 2)},
        {255, ColorPool::OBJECT_COLOR, QColor(223, 8, 0)},
        {7, ColorPool::TRAFFIC_COLOR, QColor(0, 255, 0)},
        {4, ColorPool::TRAFFIC_COLOR, QColor(0, 0, 0)},
        {255, ColorPool::SEMANTIC_SEGMENTATION_COLOR, QColor(255, 114, 213)},
        {0, ColorPool::LINE_COLOR, QColor(0, 255, 0)},
        {255, ColorPool::LINE_COLOR, QColor(0, 255, 0)},
        {1, 9, QColor(255, 255, 255)},
        {1, -1, QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        // The int is cast straight to the enum, so the out-of-range types reach GetColor
        // unchanged.
        const QColor color = ColorPool::GetColor(c.value, static_cast<ColorPool::ColorType>(c.type));
        EXPECT_EQ(color, c.expected) << "value " << c.value << " type " << c.type;
        // Every colour returned here is opaque, the white fallback included.
        EXPECT_EQ(color.alpha(), 255);
    }
}

// The geometries are fixed pixels: in the 200-wide editors both buttons end at x 199 (139 + 60 and
// 167 + 32), and the group's right margin of 33 is its 32-wide button plus one, so typed text
// stops short of the button.
TEST(ClassificationEditors, RowAndGroupEditorLayout)
{
    tarnview_test::EnsureRosAndQt();
    QWidget host;
    host.resize(300, 100);
    host.show();

    auto* row = new ClassificationEditors(&host, QColor(255, 0, 0));
    row->setFrame(false);
    row->setGeometry(0, 0, 200, 26);
    row->show();
    auto* group = new ClassificationSettingEditors(&host);
    group->setFrame(false);
    group->setGeometry(0, 40, 200, 26);
    // Text is set so that the drawing check below would catch it if the group editor painted its
    // own text.
    group->setText("must not show");
    group->show();
    QApplication::processEvents();

    EXPECT_EQ(row->button()->text(), "Remove");
    EXPECT_EQ(row->button()->geometry(), QRect(139, 0, 60, 19));
    EXPECT_EQ(row->textMargins().left(), 29);
    EXPECT_EQ(group->button()->text(), "Add");
    EXPECT_EQ(group->button()->geometry(), QRect(167, 0, 32, 19));
    EXPECT_EQ(group->textMargins().left(), 31);
    EXPECT_EQ(group->textMargins().right(), 33);

    // The row editor draws its colour square of side 19 at (6, 3), opaque.
    const QImage rowImage = row->grab().toImage();
    // In this 26-high editor the square spans x 6 to 24 and y 3 to 21 (side 26 - 7 = 19), so (15,
    // 12) lies inside it and (15, 23) just below it.
    EXPECT_EQ(QColor(rowImage.pixel(15, 12)), QColor(255, 0, 0));
    EXPECT_NE(QColor(rowImage.pixel(15, 23)), QColor(255, 0, 0));

    // The group editor draws nothing of its own left of its button.
    host.setStyleSheet("background: rgb(10, 200, 10);");
    QApplication::processEvents();
    const QImage groupImage = group->grab().toImage();
    const QRect drawn = Painted(groupImage.copy(0, 0, 160, 26), groupImage.pixel(5, 5));
    EXPECT_TRUE(drawn.isEmpty()) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
}

TEST(ClassificationEditors, Painters)
{
    tarnview_test::EnsureRosAndQt();
    // Colour square: side height - 7 at (left + 6, top + 3), alpha forced to 255.
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        ClassificationEditors::PaintColorImage(painter, QRect(10, 5, 40, 26), QColor(0, 0, 255, 100));
    }
    // The rule traced: rect (10, 5, 40, 26) gives left 10 + 6 = 16, top 5 + 3 = 8 and side 26 - 7
    // = 19, hence QRect(16, 8, 19, 19); the colour was given alpha 100 yet reads back as opaque
    // blue.
    EXPECT_EQ(Painted(image, QColor(Qt::white).rgb()), QRect(16, 8, 19, 19));
    EXPECT_EQ(QColor(image.pixel(25, 15)), QColor(0, 0, 255));

    // Notice icon: side height - 3 at (left + 3, top + 1).
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        ClassificationSettingEditors::PaintNoticeImage(painter, QRect(4, 2, 50, 24), pixmap);
    }
    // Rect (4, 2, 50, 24) gives 4 + 3 = 7, 2 + 1 = 3 and side 24 - 3 = 21; the 8-pixel pixmap
    // fills a 21-pixel box, so the icon is drawn at the computed size and not at the pixmap's own.
    EXPECT_EQ(Painted(image, QColor(Qt::white).rgb()), QRect(7, 3, 21, 21));

    // The real icons are compiled into the library.
    EXPECT_FALSE(QPixmap(":/icons/arrowNotice.png").isNull());
    EXPECT_FALSE(QPixmap(":/icons/arrowNoticeGray.png").isNull());
}

TEST(ClassificationEditors, ValueSpinBoxCommitsOnceWhenEditingEnds)
{
    Tree tree;
    auto* value = new ClassificationValueProperty("Value", 3, QString(), tree.root);
    value->setMin(0);
    value->setMax(255);
    int changes = 0;
    QObject::connect(value, &rviz::Property::changed, [&changes]() { ++changes; });

    tree.widget->setFocus();
    tree.widget->edit(tree.ValueCell(value));
    QApplication::processEvents();
    // The delegate creates the editor as a descendant of the tree widget, so findChild reaches it;
    // the spin box takes its range from the property's min and max set above.
    auto* spin = tree.widget->findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_FALSE(spin->hasFrame());
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 255);
    EXPECT_EQ(spin->value(), 3);
    // Four steps up and one down take the spin box from 3 to 6 without a commit, so the property
    // still holds 3 and no changed signal has fired.
    for (int i = 0; i < 4; ++i) {
        spin->stepUp();
    }
    spin->stepDown();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(value->getInt(), 3);

    // Return ends editing and writes 6 as a single change, not one per step.
    QTest::keyClick(spin, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(value->getInt(), 6);
}

// ---------------------------------------------------------------------------------
// Rows

TEST(ClassificationRows, RowTextParse)
{
    Item item;
    Tree tree;
    auto* lines = new ImageLineSettingProperty(item.parameters);
    tree.root->addChild(lines);
    lines->Initialize();
    auto* objects = new ObjectSettingProperty(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    auto* segmentation = new SemanticSegmentationSettingProperty(item.parameters);
    segmentation->Initialize();
    tree.root->addChild(segmentation);

    // Road line row 0 (dashed after the group's defaults), moved to 3 by its text.
    auto* line = RowAt<ImgLineClassifications>(lines, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPropertyValueString(), "0, dash, 2");
    // The row text is rebuilt from the children after the parse: 4.7 becomes thickness 4, so the
    // text reads back as "3, dash, 4", not as typed. Value 3 was free, so the entry leaves key 0
    // for key 3.
    EXPECT_TRUE(line->setValue(QString("3, dash, 4.7")));
    EXPECT_EQ(line->GetValueProperty()->getInt(), 3);
    EXPECT_FALSE(line->GetSolidProperty()->getBool());
    EXPECT_EQ(line->GetThicknessProperty()->getInt(), 4);
    ASSERT_EQ(item.Config().lineClassifications.count(3), 1U);
    EXPECT_EQ(item.Config().lineClassifications.count(0), 0U);
    EXPECT_FALSE(item.Config().lineClassifications.at(3).isSolid);
    EXPECT_EQ(item.Config().lineClassifications.at(3).scale, 4);
    EXPECT_EQ(line->getValue().toString(), "3, dash, 4");
    // "Solid" is not "solid".
    auto* solidRow = RowAt<ImgLineClassifications>(lines, 1);
    ASSERT_TRUE(solidRow->GetSolidProperty()->getBool());
    // The word check is case-sensitive: "Solid" makes the row dashed, the same as "dash".
    EXPECT_TRUE(solidRow->setValue(QString("1, Solid, 2")));
    EXPECT_FALSE(solidRow->GetSolidProperty()->getBool());
    EXPECT_FALSE(item.Config().lineClassifications.at(1).isSolid);
    // Not a number: value 0 (free again, so the row moves there) and thickness clamps to 1.
    EXPECT_TRUE(solidRow->setValue(QString("x, solid, y")));
    // "x" and "y" both read as 0; value 0 is valid and free, since row 0 moved to 3 above, while
    // thickness 0 is raised to its minimum of 1.
    EXPECT_EQ(solidRow->GetValueProperty()->getInt(), 0);
    EXPECT_EQ(solidRow->GetThicknessProperty()->getInt(), 1);
    EXPECT_EQ(item.Config().lineClassifications.at(0).scale, 1);
    EXPECT_TRUE(item.Config().lineClassifications.at(0).isSolid);

    // Refused texts of a two-field object row change nothing.
    auto* truck = RowAt<ObjectClassifications>(objects, 3);
    ASSERT_NE(truck, nullptr);
    const auto before = item.Config().objectClassifications;
    // Position 3 holds the default "truck" row of value 3. The refused texts are one field, an
    // empty second field, three fields, an empty first field and an empty text; each returns false
    // and leaves both the row text and the table as they were.
    for (const char* refused : {"3", "3,   ", "3, truck, more", ", truck", ""}) {
        EXPECT_FALSE(truck->setValue(QString(refused))) << refused;
        EXPECT_EQ(truck->getValue().toString(), "3, truck") << refused;
    }
    ExpectSameTable(before, item.Config().objectClassifications, "objects");
    // The editor committed unchanged: accepted, nothing happens.
    item.parameters->changed = false;
    EXPECT_TRUE(truck->setValue(QString("3, truck")));
    EXPECT_FALSE(item.parameters->changed.load());
    // Number, comma, blank, word.
    EXPECT_TRUE(truck->setValue(QString("20, lorry")));
    EXPECT_EQ(truck->GetTextProperty()->getString(), "lorry");
    ASSERT_EQ(item.Config().objectClassifications.count(20), 1U);
    EXPECT_EQ(item.Config().objectClassifications.at(20).text, "lorry");
    // Value 20 was free, so the entry moves with the new text and the change mark is set.
    EXPECT_TRUE(item.parameters->changed.load());

    // One field for a segmentation row.
    auto* segment = RowAt<SemanticSegmentationClassifications>(segmentation, 2);
    // Two fields are refused for this one-field class; the blanks around the single number are
    // trimmed before it is read, and the row at position 2 leaves key 2 for key 9.
    EXPECT_FALSE(segment->setValue(QString("9, x")));
    EXPECT_TRUE(segment->setValue(QString(" 9 ")));
    EXPECT_EQ(segment->GetClassificationValue(), 9U);
    EXPECT_EQ(item.Config().semanticSegmentationClassifications.count(2), 0U);
    EXPECT_EQ(item.Config().semanticSegmentationClassifications.count(9), 1U);
    EXPECT_EQ(segment->getValue().toString(), "9");
}

// In every class's defaults the row at position 1 holds value 1 and the row at position 0 holds
// value 0, which gives each case one taken value and one free one (40).
TEST(ClassificationRows, ValueMovesPerClass)
{
    Item item;
    Tree tree;
    auto* objects = new ObjectSettingProperty(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    auto* rectangles = new ImageRectangleSettingProperty(item.parameters);
    tree.root->addChild(rectangles);
    rectangles->Initialize();
    auto* lines = new ImageLineSettingProperty(item.parameters);
    tree.root->addChild(lines);
    lines->Initialize();
    auto* segmentation = new SemanticSegmentationSettingProperty(item.parameters);
    segmentation->Initialize();
    tree.root->addChild(segmentation);

    // Per class: the row at position 1, a value another row holds (0), a free value (40).
    struct Case {
        const char* name;
        BaseClassifications* row;
        std::function<size_t(uint32_t)> count;
    };
    // c is a reference into the live record, so each count lambda reads the table as it stands
    // after the edits.
    const IppConfig& c = item.Config();
    const std::vector<Case> cases {
        {"objects", RowAt<BaseClassifications>(objects, 1),
         [&c](uint32_t v) { return c.objectClassifications.count(v); }},
        {"rectangles", RowAt<BaseClassifications>(rectangles, 1),
         [&c](uint32_t v) { return c.rectangleClassifications.count(v); }},
        {"lines", RowAt<BaseClassifications>(lines, 1),
         [&c](uint32_t v) { return c.lineClassifications.count(v); }},
        {"segmentation", RowAt<BaseClassifications>(segmentation, 1),
         [&c](uint32_t v) { return c.semanticSegmentationClassifications.count(v); }},
    };
    for (const Case& k : cases) {
        ASSERT_NE(k.row, nullptr) << k.name;
        const QString text = k.row->GetPropertyValueString();
        int changes = 0;
        // changes lives in the loop body and the lambda holds it by reference, so the connection
        // is cut at the end of each pass, before the variable goes out of scope.
        auto connection = QObject::connect(k.row->GetValueProperty(), &rviz::Property::changed,
                                           [&changes]() { ++changes; });
        // Held by another row: the value child goes back, nothing else changes.
        k.row->GetValueProperty()->setValue(0);
        // The refused value is put back on the child itself, so the row, its text and both table
        // keys read as before.
        EXPECT_EQ(k.row->GetValueProperty()->getInt(), 1) << k.name;
        EXPECT_EQ(k.row->GetClassificationValue(), 1U) << k.name;
        EXPECT_EQ(k.row->GetPropertyValueString(), text) << k.name;
        EXPECT_EQ(k.count(0), 1U) << k.name;
        EXPECT_EQ(k.count(1), 1U) << k.name;
        // Its own value: nothing at all.
        changes = 0;
        k.row->GetValueProperty()->setValue(1);
        EXPECT_EQ(changes, 0) << k.name;
        // Free: the entry moves.
        k.row->GetValueProperty()->setValue(40);
        EXPECT_EQ(k.row->GetClassificationValue(), 40U) << k.name;
        EXPECT_EQ(k.count(1), 0U) << k.name;
        EXPECT_EQ(k.count(40), 1U) << k.name;
        EXPECT_TRUE(k.row->GetPropertyValueString().startsWith("40")) << k.name;
        QObject::disconnect(connection);
    }
    // The moved entries keep every field they had under value 1, the defaults of value 1 in each
    // class: text, colour, the solid flag and thickness, and the segmentation alpha.
    EXPECT_EQ(c.objectClassifications.at(40).text, "person");
    EXPECT_EQ(Rgb(c.objectClassifications.at(40).color), QColor(60, 56, 239));
    EXPECT_EQ(c.rectangleClassifications.at(40).text, "red");
    EXPECT_TRUE(c.lineClassifications.at(40).isSolid);
    EXPECT_EQ(c.lineClassifications.at(40).scale, 2);
    EXPECT_EQ(c.semanticSegmentationClassifications.at(40).color.alpha, 102);
}

TEST(ClassificationRows, ColourAlphaAndText)
{
    Item item;
    Tree tree;
    auto* objects = new ObjectSettingProperty(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    auto* rectangles = new ImageRectangleSettingProperty(item.parameters);
    tree.root->addChild(rectangles);
    rectangles->Initialize();
    auto* segmentation = new SemanticSegmentationSettingProperty(item.parameters);
    segmentation->Initialize();
    tree.root->addChild(segmentation);
    auto* lines = new ImageLineSettingProperty(item.parameters);
    tree.root->addChild(lines);
    lines->Initialize();
    IppConfig& c = item.Config();

    // A colour change keeps the entry's alpha (set here to something else first).
    c.semanticSegmentationClassifications.at(2).color.alpha = 77;
    RowAt<BaseClassifications>(segmentation, 2)->GetColorProperty()->setColor(QColor(1, 2, 3));
    EXPECT_EQ(Rgb(c.semanticSegmentationClassifications.at(2).color), QColor(1, 2, 3));
    EXPECT_EQ(c.semanticSegmentationClassifications.at(2).color.alpha, 77);
    // A line entry starts with alpha 255, and the colour change keeps that as well.
    RowAt<BaseClassifications>(lines, 1)->GetColorProperty()->setColor(QColor(9, 8, 7));
    EXPECT_EQ(Rgb(c.lineClassifications.at(1).color), QColor(9, 8, 7));
    EXPECT_EQ(c.lineClassifications.at(1).color.alpha, 255);

    // Alpha 0.5 gives 127; the child always starts at 0.4 whatever the entry holds.
    auto* segment = RowAt<SemanticSegmentationClassifications>(segmentation, 2);
    EXPECT_FLOAT_EQ(segment->GetAlphaProperty()->getFloat(), 0.4F);
    segment->GetAlphaProperty()->setValue(0.5F);
    // 0.5 × 255 = 127.5 is stored as 127, so the fraction is dropped; the segmentation default of
    // 102 is 0.4 × 255.
    EXPECT_EQ(c.semanticSegmentationClassifications.at(2).color.alpha, 127);

    // Texts: 25 characters give 20 + "..."; the row text keeps them all. A move to a
    // free value keeps the same cut (one rule for every write).
    const QString longText = "abcdefghijklmnopqrstuvwxy";
    // Objects and rectangles share the text rule, so both groups go through the same write, check
    // and move to free value 60.
    for (BaseSettingProperty* group : std::vector<BaseSettingProperty*> {objects, rectangles}) {
        auto* row = group->childAt(1);
        rviz::StringProperty* text = dynamic_cast<rviz::StringProperty*>(row->subProp("Text"));
        ASSERT_NE(text, nullptr);
        text->setValue(longText);
        auto& table = group == objects ? c.objectClassifications : c.rectangleClassifications;
        EXPECT_EQ(table.at(1).text, "abcdefghijklmnopqrst...");
        EXPECT_EQ(row->getValue().toString(), "1, " + longText);
        row->subProp("Value")->setValue(60);
        EXPECT_EQ(table.at(60).text, "abcdefghijklmnopqrst...");
    }
    // An emoji (two UTF-16 units) across the cut stays whole; 20 characters stay uncut.
    auto* textOf = dynamic_cast<rviz::StringProperty*>(objects->childAt(2)->subProp("Text"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x97");  // one character outside the BMP
    // 19 'a' plus the emoji is 20 characters but 21 UTF-16 units; the cut counts characters, so
    // the emoji stays whole before the "...". The stored texts are UTF-8 std::string.
    textOf->setValue(QString(19, QChar('a')) + emoji + "tail");
    EXPECT_EQ(c.objectClassifications.at(2).text, std::string(19, 'a') + "\xF0\x9F\x9A\x97...");
    textOf->setValue(QString(19, QChar('a')) + emoji);
    EXPECT_EQ(c.objectClassifications.at(2).text, std::string(19, 'a') + "\xF0\x9F\x9A\x97");
    textOf->setValue(QString(20, QChar('b')) + emoji);
    EXPECT_EQ(c.objectClassifications.at(2).text, std::string(20, 'b') + "...");

    // Without its entry a row's edits stay in its children.
    {
        // The table is changed under the parameters' mutex, the lock that guards the record
        // against the copying thread; afterwards row 4 has no entry to write to.
        std::lock_guard<std::mutex> lock(item.parameters->mutex);
        c.objectClassifications.erase(4);
    }
    item.parameters->changed = false;
    // The colour edit finds no key 4, so it neither recreates the entry nor sets the change mark.
    RowAt<BaseClassifications>(objects, 4)->GetColorProperty()->setColor(QColor(5, 5, 5));
    EXPECT_EQ(c.objectClassifications.count(4), 0U);
    EXPECT_FALSE(item.parameters->changed.load());
}

TEST(ClassificationRows, PaintEditorRemoveAndSave)
{
    Item item;
    Tree tree;
    auto* effects = new ObjectDisplayEffects(item.parameters);
    effects->Initialize();
    tree.root->addChild(effects);
    // Expanded so that the object rows are laid out and have visual rects to paint into.
    tree.widget->expandAll();
    ObjectSettingProperty* objects = effects->GetSettingProperty();
    auto* person = RowAt<ObjectClassifications>(objects, 1);

    // The tree paints the row: swatch in the row's colour and the row text. The grab reads
    // the X server's copy of the window, which the paint reaches a moment later.
    ASSERT_TRUE(tree.exposed);
    // The value cell's rect in viewport coordinates; x at left + 10 falls inside the colour
    // square, which starts 6 pixels into the cell.
    const QRect cell = tree.widget->visualRect(tree.ValueCell(person));
    const QColor swatchColour(60, 56, 239);
    QColor swatch;
    // Polls up to 100 times with 20 ms between grabs, about two seconds, and stops at the first
    // grab that shows the colour.
    for (int attempt = 0; attempt < 100 && swatch != swatchColour; ++attempt) {
        if (attempt > 0) {
            QTest::qWait(20);
        }
        const QImage shown = tarnview_test::GrabWidget(tree.widget->viewport());
        swatch = QColor(shown.pixel(cell.left() + 10, cell.center().y()));
    }
    EXPECT_EQ(swatch, swatchColour);
    // Writes the shown tree to an image file for inspection; the assertion needs only the helper's
    // success.
    ASSERT_TRUE(tarnview_test::GrabWidgetToPng(tree.widget.get(), tarnview_test::OutputPath("classification_tree.png")));

    // Disabled rows paint grey.
    QImage image(200, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 24);
    {
        QPainter painter(&image);
        EXPECT_TRUE(person->paint(&painter, option));
    }
    // With a 24-high option rect the square spans x 6 to 22 and y 3 to 19 (side 24 - 7 = 17), so
    // (12, 12) lies inside it.
    EXPECT_EQ(QColor(image.pixel(12, 12)), QColor(60, 56, 239));
    // A false BoolProperty with setDisableChildrenIfFalse disables its children, which is what
    // makes the row added under it paint grey.
    auto* parentSwitch = new rviz::BoolProperty("Switch", false, QString(), tree.root);
    parentSwitch->setDisableChildrenIfFalse(true);
    auto* greyRow = new ObjectClassifications(item.parameters);
    greyRow->InitClassification(1);
    parentSwitch->addChild(greyRow);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        EXPECT_TRUE(greyRow->paint(&painter, option));
    }
    EXPECT_EQ(QColor(image.pixel(12, 12)), QColor(200, 200, 200));

    // Save: "Value" is the class value, then the children.
    rviz::Config config;
    person->save(config);
    // The row saves the bare number 1 under "Value", not its display text "1, person".
    EXPECT_EQ(config.mapGetChild("Value").getValue().toInt(), 1);
    EXPECT_EQ(config.mapGetChild("Text").getValue().toString(), "person");
    EXPECT_TRUE(config.mapGetChild("Color").isValid());

    // The editor's "Remove" button: the group hears the value while the row exists,
    // the row goes on the next pass of the event loop.
    tree.widget->edit(tree.ValueCell(person));
    QApplication::processEvents();
    auto* editor = tree.widget->findChild<ClassificationEditors*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "1, person");
    // A QPointer turns null once its object is deleted, which shows when the row actually goes.
    QPointer<rviz::Property> watched(person);
    // The click removes the table entry and lowers the group's count from 8 to 7 at once, while
    // the row object itself stays alive.
    editor->button()->click();
    EXPECT_EQ(item.Config().objectClassifications.count(1), 0U);
    EXPECT_EQ(objects->getName(), "Classification Setting (7)");
    EXPECT_FALSE(watched.isNull());
    QApplication::processEvents();
    // Objects scheduled with deleteLater are not deleted by processEvents alone; sending the
    // posted DeferredDelete events runs the deletion here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(objects->numChildren(), 7);
}

// ---------------------------------------------------------------------------------
// Setting groups

TEST(ClassificationGroups, DefaultsAndAdd)
{
    Item item;
    Tree tree;
    auto* objects = new ObjectSettingProperty(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    auto* rectangles = new ImageRectangleSettingProperty(item.parameters);
    tree.root->addChild(rectangles);
    rectangles->Initialize();
    auto* lines = new ImageLineSettingProperty(item.parameters);
    tree.root->addChild(lines);
    lines->Initialize();
    auto* segmentation = new SemanticSegmentationSettingProperty(item.parameters);
    segmentation->Initialize();
    tree.root->addChild(segmentation);
    const IppConfig& c = item.Config();

    // Each group's name carries its row count: 8 object rows, 5 rectangle rows, 2 line rows and 8
    // segmentation rows.
    EXPECT_EQ(objects->getName(), "Classification Setting (8)");
    EXPECT_EQ(rectangles->getName(), "Classification Setting (5)");
    EXPECT_EQ(lines->getName(), "Classification Setting (2)");
    EXPECT_EQ(segmentation->getName(), "Classification Setting (8)");
    // The group's value cell shows a fixed hint, not a value.
    EXPECT_EQ(objects->getValue().toString(), "Click here to show the Add button");

    const std::vector<std::string> objectTexts {"bus", "person", "bike", "truck", "motor", "car", "rider", "unknown"};
    ASSERT_EQ(c.objectClassifications.size(), 8U);
    for (uint32_t v = 0; v < 8; ++v) {
        EXPECT_EQ(c.objectClassifications.at(v).text, objectTexts[v]);
        // Object defaults take COLOR_POOL[value] with alpha 255, and each row's text is "value,
        // text".
        EXPECT_EQ(Rgb(c.objectClassifications.at(v).color), ColorPool::COLOR_POOL[static_cast<int>(v)]);
        EXPECT_EQ(c.objectClassifications.at(v).color.alpha, 255);
        EXPECT_EQ(objects->childAt(static_cast<int>(v))->getValue().toString(),
                  QString("%1, %2").arg(v).arg(objectTexts[v].c_str()));
    }
    const std::vector<std::string> lightTexts {"unknown", "red", "green", "yellow", "off"};
    ASSERT_EQ(c.rectangleClassifications.size(), 5U);
    for (uint32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(c.rectangleClassifications.at(v).text, lightTexts[v]);
        EXPECT_EQ(Rgb(c.rectangleClassifications.at(v).color), ColorPool::TRAFFIC_COLOR_POOL[static_cast<int>(v)]);
    }
    ASSERT_EQ(c.lineClassifications.size(), 2U);
    EXPECT_FALSE(c.lineClassifications.at(0).isSolid);
    EXPECT_TRUE(c.lineClassifications.at(1).isSolid);
    for (uint32_t v = 0; v < 2; ++v) {
        EXPECT_EQ(c.lineClassifications.at(v).scale, 2);
        EXPECT_EQ(Rgb(c.lineClassifications.at(v).color), QColor(0, 255, 0));
    }
    ASSERT_EQ(c.semanticSegmentationClassifications.size(), 8U);
    for (uint32_t v = 0; v < 8; ++v) {
        EXPECT_EQ(Rgb(c.semanticSegmentationClassifications.at(v).color),
                  ColorPool::SEMANTIC_SEGMENTATION_COLOR_POOL[static_cast<int>(v)]);
        // 102 is 0.4 × 255, the same start as the row's alpha child.
        EXPECT_EQ(c.semanticSegmentationClassifications.at(v).color.alpha, 102);
    }

    // Objects: remove "truck", Add gives value 3 again at position 3.
    auto* truck = RowAt<BaseClassifications>(objects, 3);
    truck->OnDeleteButtonClick();
    // OnDeleteButtonClick leaves the row to deferred deletion, so the posted delete is sent before
    // the children are counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(objects->numChildren(), 7);
    EXPECT_EQ(c.objectClassifications.count(3), 0U);
    // Add fills the gap at value 3 and places the row at position 3, between values 2 and 4, not
    // at the end; its colour matches GetColor(3, OBJECT_COLOR), the first ColorPool case.
    objects->OnAddButtonClick();
    EXPECT_EQ(objects->getName(), "Classification Setting (8)");
    ASSERT_EQ(c.objectClassifications.count(3), 1U);
    EXPECT_EQ(c.objectClassifications.at(3).text, "not_configured");
    EXPECT_EQ(Rgb(c.objectClassifications.at(3).color), QColor(0, 125, 190));
    EXPECT_EQ(objects->childAt(3)->getValue().toString(), "3, not_configured");

    // Traffic lights: value 5, white, appended.
    rectangles->OnAddButtonClick();
    // Values 0 to 4 are taken, so the new row gets 5 and lands last, at position 5.
    EXPECT_EQ(rectangles->numChildren(), 6);
    EXPECT_EQ(rectangles->childAt(5)->getValue().toString(), "5, not_configured");
    EXPECT_EQ(Rgb(c.rectangleClassifications.at(5).color), QColor(255, 255, 255));

    // Road lines: value 2, solid, thickness 2.
    lines->OnAddButtonClick();
    EXPECT_EQ(lines->childAt(2)->getValue().toString(), "2, solid, 2");
    EXPECT_TRUE(c.lineClassifications.at(2).isSolid);
    EXPECT_EQ(c.lineClassifications.at(2).scale, 2);

    // Segmentation: value 8, first colour, alpha 102.
    segmentation->OnAddButtonClick();
    EXPECT_EQ(Rgb(c.semanticSegmentationClassifications.at(8).color), QColor(121, 254, 126));
    EXPECT_EQ(c.semanticSegmentationClassifications.at(8).color.alpha, 102);

    // A delete handler for a value without entry changes only the count and the name.
    segmentation->OnChildDeleted(200);
    // Before the call the group had nine rows; the handler drops the name to eight yet leaves all
    // nine entries, since none sits under 200.
    EXPECT_EQ(segmentation->getName(), "Classification Setting (8)");
    EXPECT_EQ(c.semanticSegmentationClassifications.size(), 9U);
}

TEST(ClassificationGroups, RowLimit)
{
    Item item;
    Tree tree;
    auto* objects = new ObjectSettingProperty(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    // Starting from the eight defaults, this takes 247 clicks; the 255 rows hold distinct values,
    // none of them 255, so 255 is the one value still free.
    while (objects->numChildren() < 255) {
        objects->OnAddButtonClick();
    }
    EXPECT_EQ(objects->getName(), "Classification Setting (255)");
    EXPECT_EQ(item.Config().objectClassifications.count(255), 0U);

    // With 255 rows the editor opens enabled; its "Add" makes the 256th, value 255.
    tree.widget->edit(tree.ValueCell(objects));
    QApplication::processEvents();
    // The editor appears as a descendant of the tree widget once edit opens it.
    auto* editor = tree.widget->findChild<ClassificationSettingEditors*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEnabled());
    QPushButton* button = editor->button();
    button->click();
    EXPECT_EQ(objects->getName(), "Classification Setting (256)");
    EXPECT_EQ(objects->numChildren(), 256);
    EXPECT_EQ(item.Config().objectClassifications.count(255), 1U);
    // A further click adds nothing and disables the button.
    button->click();
    EXPECT_EQ(objects->numChildren(), 256);
    EXPECT_FALSE(button->isEnabled());

    // Now the editor opens disabled.
    QWidget parent;
    // createEditor is called directly with a parent on the stack, which deletes the editor when
    // the test ends; at 256 rows it comes back disabled.
    QWidget* disabled = objects->createEditor(&parent, QStyleOptionViewItem());
    EXPECT_FALSE(disabled->isEnabled());
}

TEST(ClassificationGroups, ValueCellPainting)
{
    Item item;
    Tree tree;
    // Neither group is initialised; painting the value cell does not need any rows.
    auto* enabled = new ObjectSettingProperty(item.parameters);
    tree.root->addChild(enabled);
    auto* input = new rviz::BoolProperty("Input", false, QString(), tree.root);
    input->setDisableChildrenIfFalse(true);
    auto* disabled = new ObjectSettingProperty(item.parameters);
    input->addChild(disabled);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 24);
    // Each call paints one group's value cell into a fresh white 300 × 24 image; paint must return
    // true, so the property draws the cell itself instead of leaving it to the default painting.
    const auto paint = [&option](rviz::Property* group) {
        QImage image(300, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        EXPECT_TRUE(group->paint(&painter, option));
        return image;
    };
    // Counts matching pixels with the bottom and right edges included, since QRect's bottom() and
    // right() are the last pixel row and column inside it.
    const auto count = [](const QImage& image, QRect area, const std::function<bool(QColor)>& match) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                n += match(QColor(image.pixel(x, y))) ? 1 : 0;
            }
        }
        return n;
    };
    // The icon box follows the notice rule for a 24-high cell: (0 + 3, 0 + 1) with side 24 - 3 =
    // 21, so it spans x 3 to 23; the text area starts at x 28, past it.
    const QRect icon(3, 1, 21, 21);
    const QRect text(28, 1, 270, 22);
    // "blue" is a loose test so that anti-aliased edges still count; "grey" means equal channels
    // darker than 240, which leaves out the white background.
    const auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 120; };
    const auto grey = [](QColor c) { return c.red() == c.green() && c.green() == c.blue() && c.red() < 240; };

    const QImage shown = paint(enabled);
    EXPECT_GT(count(shown, icon, blue), 100);
    EXPECT_GT(count(shown, text, blue), 20);
    EXPECT_EQ(count(shown, QRect(0, 0, 3, 24), blue), 0);
    const QImage greyed = paint(disabled);
    // Under the switched-off input the same cell has no blue at all, only grey, in both the icon
    // and the text.
    EXPECT_EQ(count(greyed, icon, blue), 0);
    EXPECT_GT(count(greyed, icon, grey), 100);
    EXPECT_EQ(count(greyed, text, blue), 0);
    EXPECT_GT(count(greyed, text, grey), 20);
}

// ---------------------------------------------------------------------------------
// Configuration round trips

TEST(ClassificationConfig, RoundTrips)
{
    struct Case {
        const char* name;
        std::function<void(VisionInputs&)> edit;
    };
    // The edits cover a long text, a colour, value moves, row-text parsing, an added line row, the
    // solid flag and segmentation alpha; the later cases put value 255 first and leave rows out of
    // value order.
    const std::vector<Case> cases {
        {"defaults", [](VisionInputs&) {}},
        {"edited rows",
         [](VisionInputs& v) {
             ObjectSettingProperty* objects = v.objects->GetSettingProperty();
             objects->childAt(1)->subProp("Text")->setValue(QString("a text far longer than twenty"));
             objects->childAt(2)->subProp("Color")->setValue(QColor(1, 2, 3));
             objects->childAt(3)->subProp("Value")->setValue(77);
             v.rectangles->GetSettingProperty()->childAt(4)->setValue(QString("12, dark"));
             v.lines->GetSettingProperty()->childAt(0)->setValue(QString("9, solid, 17"));
             v.lines->GetSettingProperty()->OnAddButtonClick();
             v.lines->GetSettingProperty()->childAt(2)->subProp("Is Solid")->setValue(false);
             v.segmentation->childAt(5)->subProp("Alpha")->setValue(0.5F);
             v.segmentation->childAt(6)->subProp("Color")->setValue(QColor(200, 100, 50));
         }},
        {"class 255 followed by others",
         [](VisionInputs& v) {
             ObjectSettingProperty* objects = v.objects->GetSettingProperty();
             objects->childAt(0)->subProp("Value")->setValue(255);
             objects->childAt(0)->subProp("Text")->setValue(QString("last class"));
             objects->childAt(0)->subProp("Color")->setValue(QColor(11, 22, 33));
             // Segmentation rows take a one-field text, so this moves row 0 to 255 through the row
             // parser and not through the value child.
             v.segmentation->childAt(0)->setValue(QString("255"));
             v.segmentation->childAt(0)->subProp("Alpha")->setValue(0.9F);
             v.lines->GetSettingProperty()->childAt(0)->subProp("Value")->setValue(255);
             v.lines->GetSettingProperty()->childAt(0)->subProp("Line Thickness")->setValue(33);
             v.rectangles->GetSettingProperty()->childAt(0)->subProp("Value")->setValue(255);
         }},
        {"rows in non-default order",
         [](VisionInputs& v) {
             ObjectSettingProperty* objects = v.objects->GetSettingProperty();
             objects->childAt(0)->subProp("Value")->setValue(100);
             // Row 0 has just left value 0, so row 7 can take it; after this the rows are no
             // longer in value order.
             objects->childAt(7)->subProp("Value")->setValue(0);
             objects->childAt(2)->subProp("Value")->setValue(50);
             v.segmentation->childAt(0)->subProp("Value")->setValue(30);
             v.segmentation->childAt(1)->subProp("Value")->setValue(0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VisionInputs saved;
        k.edit(saved);
        // Copied before saving, so the later load into this same item cannot change the expected
        // tables.
        const IppConfig expected = saved.item.Config();
        std::vector<QString> order;
        // Records the object rows' display texts in child order, which the fresh item must
        // reproduce exactly.
        for (int i = 0; i < saved.objects->GetSettingProperty()->numChildren(); ++i) {
            order.push_back(saved.objects->GetSettingProperty()->childAt(i)->getValue().toString());
        }
        // Goes through rviz's YAML writer and reader, so the checks see what a saved file would
        // give back.
        const rviz::Config config = ThroughYaml(saved.Save());

        // Loaded into a fresh item, whose defaults are replaced.
        VisionInputs loaded;
        // The fresh item starts with its own defaults; ExpectSameTables compares sizes too, so no
        // default entry may survive the load.
        loaded.Load(config);
        ExpectSameTables(expected, loaded.item.Config());
        ObjectSettingProperty* objects = loaded.objects->GetSettingProperty();
        ASSERT_EQ(static_cast<size_t>(objects->numChildren()), order.size());
        for (int i = 0; i < objects->numChildren(); ++i) {
            EXPECT_EQ(objects->childAt(i)->getValue().toString(), order[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(objects->getName(), QString("Classification Setting (%1)").arg(order.size()));

        // Loaded into the item that saved it, the tables stay as they were.
        saved.Load(config);
        // Loading over rows that already exist must neither duplicate entries nor leave stale
        // keys; the size and key checks catch both.
        ExpectSameTables(expected, saved.item.Config());
    }
}

TEST(ClassificationConfig, EditedConfigurations)
{
    VisionInputs inputs;
    ObjectSettingProperty* objects = inputs.objects->GetSettingProperty();

    // No "Value": no rows, empty table.
    objects->setName("Classification Setting");
    // The Classification0 key is ignored because there is no count, and the eight default rows are
    // removed as well.
    objects->load(FromYaml("Classification0: {Value: 4, Text: four, Color: 1; 2; 3}\n"));
    EXPECT_EQ(objects->numChildren(), 0);
    EXPECT_EQ(objects->getName(), "Classification Setting (0)");
    EXPECT_TRUE(inputs.item.Config().objectClassifications.empty());

    // A huge count with three keys: three rows, each under its saved value, and the
    // keys taken in numeric order.
    objects->load(FromYaml("Value: 10000000\n"
                           "Classification10: {Value: 6, Text: six, Color: 6; 6; 6}\n"
                           "Classification2: {Value: 4, Text: four, Color: 1; 2; 3}\n"
                           "Classification7: {Value: 255, Text: top, Color: 9; 9; 9}\n"));
    ASSERT_EQ(objects->numChildren(), 3);
    EXPECT_EQ(objects->getName(), "Classification Setting (3)");
    // The numbers give the order Classification2, 7, 10, where text order would put 10 before 2;
    // so the rows read 4, 255 and 6.
    EXPECT_EQ(objects->childAt(0)->getValue().toString(), "4, four");
    EXPECT_EQ(objects->childAt(1)->getValue().toString(), "255, top");
    EXPECT_EQ(objects->childAt(2)->getValue().toString(), "6, six");
    const auto& table = inputs.item.Config().objectClassifications;
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(Rgb(table.at(4).color), QColor(1, 2, 3));
    EXPECT_EQ(table.at(255).text, "top");
    EXPECT_EQ(Rgb(table.at(255).color), QColor(9, 9, 9));
    EXPECT_EQ(table.at(6).text, "six");

    // Rows beyond the count, a repeated value and a row without a value are skipped.
    objects->load(FromYaml("Value: 3\n"
                           "Classification0: {Value: 8, Text: a}\n"
                           "Classification1: {Value: 8, Text: b}\n"
                           "Classification2: {Text: c}\n"
                           "Classification3: {Value: 9, Text: d}\n"));
    // With a count of 3, Classification3 lies beyond it and is dropped; of the rest, the first
    // takes value 8, the second repeats 8 and is skipped and the third has no value, leaving one
    // row.
    ASSERT_EQ(objects->numChildren(), 1);
    EXPECT_EQ(table.size(), 1U);
    EXPECT_EQ(table.at(8).text, "a");

    // More than 256 keys: the first 256 by position.
    QString many = "Value: 300\n";
    for (int i = 0; i < 300; ++i) {
        // Key i gets value i % 256, so keys 0 to 255 hold values 0 to 255 and keys 256 to 299
        // would repeat 0 to 43; the first 256 keys already make 256 distinct rows, and "t255" is
        // the text of key 255.
        many += QString("Classification%1: {Value: %2, Text: t%1}\n").arg(i).arg(i % 256);
    }
    objects->load(FromYaml(many));
    EXPECT_EQ(objects->numChildren(), 256);
    EXPECT_EQ(table.size(), 256U);
    EXPECT_EQ(table.at(255).text, "t255");
}

// ---------------------------------------------------------------------------------
// Display effects

TEST(DisplayEffects, ChildrenValuesAndWrites)
{
    Item item;
    Tree tree;
    auto* objects = new ObjectDisplayEffects(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    auto* markers = new MarkerArrayDisplayEffects(item.parameters);
    markers->Initialize();
    tree.root->addChild(markers);

    // The children come in this fixed order, ending with the classification group, whose name
    // carries the eight default rows.
    const std::vector<QString> names {"Text Scale",  "Text Thickness", "Text Display",
                                      "Classification Confidence", "Classification Text", "Object ID",
                                      "Track ID",    "Classification Setting (8)"};
    ASSERT_EQ(objects->numChildren(), static_cast<int>(names.size()));
    for (int i = 0; i < objects->numChildren(); ++i) {
        EXPECT_EQ(objects->childAt(i)->getName(), names[static_cast<size_t>(i)]);
    }
    // Defaults of the first seven children, compared as text through QVariant so that float, int
    // and bool share one check.
    const std::vector<QVariant> values {0.7F, 1, false, true, true, false, false};
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(objects->childAt(static_cast<int>(i))->getValue().toString(), values[i].toString()) << i;
    }
    ASSERT_EQ(markers->numChildren(), 1);
    EXPECT_EQ(markers->childAt(0)->getName(), "Text Thickness");
    EXPECT_EQ(markers->childAt(0)->getValue().toInt(), 1);

    // Writes under the lock with the change mark.
    item.parameters->changed = false;
    // The mark was cleared just before, so this write is what sets it.
    objects->subProp("Text Scale")->setValue(2.5F);
    EXPECT_FLOAT_EQ(item.Config().objectEffects.textScale, 2.5F);
    EXPECT_TRUE(item.parameters->changed.load());
    objects->subProp("Track ID")->setValue(true);
    EXPECT_TRUE(item.Config().objectEffects.showTrackId);
    objects->subProp("Text Display")->setValue(true);
    EXPECT_TRUE(item.Config().objectEffects.showTextDisplay);
    markers->subProp("Text Thickness")->setValue(7);
    EXPECT_EQ(item.Config().markerThickness, 7);

    // Bounds.
    objects->subProp("Text Thickness")->setValue(0);
    // Text thickness is held to 1 through 100: 0 becomes 1 and 1000 becomes 100.
    EXPECT_EQ(item.Config().objectEffects.textThickness, 1);
    objects->subProp("Text Thickness")->setValue(1000);
    EXPECT_EQ(item.Config().objectEffects.textThickness, 100);
    // Text scale is held to 0.000001 through 100, so a negative value becomes the small positive
    // floor and not 0.
    objects->subProp("Text Scale")->setValue(-3.0F);
    EXPECT_FLOAT_EQ(item.Config().objectEffects.textScale, 0.000001F);
    objects->subProp("Text Scale")->setValue(500.0F);
    EXPECT_FLOAT_EQ(item.Config().objectEffects.textScale, 100.0F);

    // The value cell never edits; under a switched-off input it greys.
    EXPECT_FALSE(objects->getViewFlags(1) & Qt::ItemIsEditable);
    EXPECT_TRUE(objects->getViewFlags(1) & Qt::ItemIsEnabled);
    // edit() on a cell that is not editable opens nothing, so no line edit appears under the
    // widget.
    tree.widget->edit(tree.ValueCell(objects));
    QApplication::processEvents();
    EXPECT_EQ(tree.widget->findChild<QLineEdit*>(), nullptr);
    // The input starts false with setDisableChildrenIfFalse, so each group under it reports its
    // value cell disabled.
    auto* input = new rviz::BoolProperty("Input", false, QString(), tree.root);
    input->setDisableChildrenIfFalse(true);
    // Given the input as its argument, with no parameters and no Initialize call; it is named
    // "Display Effects" and follows the input's enabled state.
    auto* freespace = new FreespaceDisplayEffects(input);
    auto* lines = new ImgLineDisplayEffects(item.parameters);
    lines->Initialize();
    input->addChild(lines);
    EXPECT_FALSE(freespace->getViewFlags(1) & Qt::ItemIsEnabled);
    EXPECT_FALSE(lines->getViewFlags(1) & Qt::ItemIsEnabled);
    EXPECT_FALSE(lines->getViewFlags(1) & Qt::ItemIsEditable);
    EXPECT_EQ(freespace->getName(), "Display Effects");
    // Turning the input on enables the cell of the group under it again.
    input->setValue(true);
    EXPECT_TRUE(freespace->getViewFlags(1) & Qt::ItemIsEnabled);
}

TEST(DisplayEffects, InitialValuesFromParameters)
{
    Item item;
    Tree tree;
    // Every value is set in the record before any group is built, so the children start from the
    // record and not from fixed defaults.
    item.Config().objectEffects.textThickness = 5;
    item.Config().rectangleEffects.textThickness = 5;
    item.Config().lineEffects.textThickness = 5;
    item.Config().markerThickness = 5;
    item.Config().lineEffects.textScale = 3.5F;
    item.Config().rectangleEffects.showConfidence = false;
    item.parameters->changed = false;
    auto* objects = new ObjectDisplayEffects(item.parameters);
    objects->Initialize();
    auto* rectangles = new ImgRectDisplayEffects(item.parameters);
    rectangles->Initialize();
    auto* lines = new ImgLineDisplayEffects(item.parameters);
    lines->Initialize();
    auto* markers = new MarkerArrayDisplayEffects(item.parameters);
    markers->Initialize();
    // All four groups have "Text Thickness", and each reads 5 from its own field of the record.
    for (rviz::Property* group : std::vector<rviz::Property*> {objects, rectangles, lines, markers}) {
        tree.root->addChild(group);
        EXPECT_EQ(group->subProp("Text Thickness")->getValue().toInt(), 5);
    }
    EXPECT_FLOAT_EQ(lines->subProp("Text Scale")->getValue().toFloat(), 3.5F);
    EXPECT_FALSE(rectangles->subProp("Classification Confidence")->getValue().toBool());
    // The classification group follows five effect children on the rectangle group and four on the
    // line group; the names carry the default row counts.
    EXPECT_EQ(rectangles->childAt(5)->getName(), "Classification Setting (5)");
    EXPECT_EQ(lines->childAt(4)->getName(), "Classification Setting (2)");
}

TEST(DisplayEffects, SaveAndLoad)
{
    Item item;
    Tree tree;
    auto* objects = new ObjectDisplayEffects(item.parameters);
    objects->Initialize();
    tree.root->addChild(objects);
    objects->subProp("Text Scale")->setValue(2.5F);
    objects->subProp("Object ID")->setValue(true);
    // One Add makes nine object rows, which the saved count must show.
    objects->GetSettingProperty()->OnAddButtonClick();

    rviz::Config config;
    objects->save(config);
    // Keys come back in the map's sorted order, not in the order of the children.
    std::vector<QString> keys;
    for (auto it = config.mapIterator(); it.isValid(); it.advance()) {
        keys.push_back(it.currentKey());
    }
    const std::vector<QString> expectedKeys {"Classification Confidence", "Classification Setting",
                                             "Classification Text",       "Object ID",
                                             "Text Display",              "Text Scale",
                                             "Text Thickness",            "Track ID",
                                             "Value"};
    EXPECT_EQ(keys, expectedKeys);
    // The effects group saves an empty "Value" of its own beside its children, while the nested
    // classification group saves its row count as "Value".
    EXPECT_EQ(config.mapGetChild("Value").getValue().toString(), "");
    EXPECT_EQ(config.mapGetChild("Classification Setting").mapGetChild("Value").getValue().toInt(), 9);

    Item fresh;
    Tree other;
    auto* loaded = new ObjectDisplayEffects(fresh.parameters);
    loaded->Initialize();
    other.root->addChild(loaded);
    // Loaded after its own Initialize, so the saved values replace the fresh defaults both in the
    // children and in the record.
    loaded->load(ThroughYaml(config));
    EXPECT_FLOAT_EQ(fresh.Config().objectEffects.textScale, 2.5F);
    EXPECT_TRUE(fresh.Config().objectEffects.showObjectId);
    EXPECT_FLOAT_EQ(loaded->subProp("Text Scale")->getValue().toFloat(), 2.5F);
    EXPECT_EQ(loaded->GetSettingProperty()->getName(), "Classification Setting (9)");
    // The nine rows, the added one included, arrive with the same entries under the same keys.
    ExpectSameTable(item.Config().objectClassifications, fresh.Config().objectClassifications, "objects");

    // Saved under the fixed key whatever the count; an entry without it empties the group.
    rviz::Config bare;
    // Only "Text Scale" is present, so the nested group loads from a missing key and ends with no
    // rows and an empty table.
    bare.mapSetValue("Text Scale", 1.5F);
    loaded->load(bare);
    EXPECT_EQ(loaded->GetSettingProperty()->getName(), "Classification Setting (0)");
    EXPECT_TRUE(fresh.Config().objectClassifications.empty());
}

// The groups under a display of a real rviz visualization manager: shown in its own
// display tree, saved and loaded through the display's configuration.
TEST(DisplayEffects, UnderAnRvizDisplay)
{
    auto& host = tarnview_test::RvizTestHost::Get();
    // The shared host is reset first, so displays left by other tests do not show up in this
    // manager's tree.
    host.Reset();
    Item item;
    // A grid display serves as the parent; the effects group is added as its child, so the
    // display's own save and load include it.
    rviz::Display* display = host.Manager()->createDisplay("rviz/Grid", "Objects", true);
    ASSERT_NE(display, nullptr);
    auto* effects = new ObjectDisplayEffects(item.parameters);
    effects->Initialize();
    display->addChild(effects);
    effects->subProp("Text Thickness")->setValue(4);
    // Row 2 moves to free value 30 through its text and row 5 gets a new colour, so the reload
    // checks both a moved entry and a recoloured one.
    effects->GetSettingProperty()->childAt(2)->setValue(QString("30, bicycle"));
    effects->GetSettingProperty()->childAt(5)->subProp("Color")->setValue(QColor(10, 20, 30));

    // The manager's own display tree, as rviz's displays panel shows it.
    auto view = std::make_unique<rviz::PropertyTreeWidget>();
    view->setModel(host.Manager()->getDisplayTreeModel());
    view->resize(520, 420);
    view->show();
    // Expanding and then waiting lets the tree lay out every row before the effects group is
    // scrolled to the top for the image.
    view->expandAll();
    host.ProcessEvents(200);
    view->scrollTo(host.Manager()->getDisplayTreeModel()->indexOf(effects), QAbstractItemView::PositionAtTop);
    host.ProcessEvents(100);
    EXPECT_TRUE(tarnview_test::GrabWidgetToPng(view.get(), tarnview_test::OutputPath("classification_in_rviz.png")));

    rviz::Config config;
    display->save(config);
    // The expected tables are copied before the display is disabled and removed.
    const IppConfig expected = item.Config();
    const rviz::Config read = ThroughYaml(config);
    // Disabling the display disables the value cells below it, the effects group included.
    display->setEnabled(false);
    EXPECT_FALSE(effects->getViewFlags(1) & Qt::ItemIsEnabled);
    // rviz's tree widget hears of hidden properties through queued events: let them
    // arrive before the display goes.
    host.ProcessEvents(100);
    view.reset();
    host.Reset();

    Item fresh;
    // A second display of the same class and name receives the read configuration; its new group
    // starts from a fresh item and takes every value from the load.
    rviz::Display* again = host.Manager()->createDisplay("rviz/Grid", "Objects", true);
    auto* loaded = new ObjectDisplayEffects(fresh.parameters);
    loaded->Initialize();
    again->addChild(loaded);
    again->load(read);
    EXPECT_EQ(fresh.Config().objectEffects.textThickness, 4);
    ExpectSameTable(expected.objectClassifications, fresh.Config().objectClassifications, "objects");
    EXPECT_EQ(loaded->GetSettingProperty()->childAt(2)->getValue().toString(), "30, bicycle");
    // Reset again so that later tests start without this display.
    host.Reset();
}

// ---------------------------------------------------------------------------------
// The overlay node's copy while the tree is edited (run once under ThreadSanitizer
// in a separate build).

TEST(ClassificationThreads, CopyWhileEditing)
{
    VisionInputs inputs;
    // Set only once the last change has been copied, so the copier's final pass sees the finished
    // record.
    std::atomic<bool> stop {false};
    // Counted and read relaxed on purpose: waiting for a copy must not order the two
    // threads for the sanitizer; only the parameters' mutex may do that.
    std::atomic<int> copies {0};
    // Runs RefreshConfig in a tight loop and counts each call that returns true, while the main
    // thread edits the tree; the thread captures inputs by reference, so it is joined before
    // inputs go out of scope.
    std::thread copier([&]() {
        // One buffer is kept across calls, so each refresh overwrites what the previous one wrote.
        IppConfig copy;
        while (!stop.load()) {
            if (RefreshConfig(*inputs.item.parameters, copy)) {
                copies.fetch_add(1, std::memory_order_relaxed);
            }
            std::this_thread::yield();
        }
    });
    // Makes one edit and waits until the copier has copied the record after it, so
    // that every write of the next edit meets a copy made since the last one.
    const auto editAndAwaitCopy = [&copies](const std::function<void()>& edit) {
        // Waits at most two seconds per edit, so a stalled copier slows the test but cannot hang
        // it.
        const int seen = copies.load(std::memory_order_relaxed);
        edit();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (copies.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    ObjectSettingProperty* objects = inputs.objects->GetSettingProperty();
    // Each of 20 rounds adds an object row, renames row 0 and runs three steps of five edits;
    // rounds 9 and 19 also save and reload everything through YAML.
    for (int round = 0; round < 20; ++round) {
        objects->OnAddButtonClick();
        objects->childAt(0)->subProp("Text")->setValue(QString("text %1").arg(round));
        for (int step = 0; step < 3; ++step) {
            // The last step of the last round gives 1 + 19 + 0.02 = 20.02, the scale checked at
            // the end.
            const float scale = 1.0F + static_cast<float>(round) + 0.01F * static_cast<float>(step);
            editAndAwaitCopy([&]() { inputs.objects->subProp("Text Scale")->setValue(scale); });
            // 2 + round + step ends at 2 + 19 + 2 = 23.
            editAndAwaitCopy([&]() { inputs.lines->subProp("Text Thickness")->setValue(2 + round + step); });
            editAndAwaitCopy(
                [&]() { objects->childAt(1)->subProp("Color")->setValue(QColor(round, step, 3 * round)); });
            editAndAwaitCopy([&]() {
                // Ends at 0.01 × (19 + 2) = 0.21, and 0.21 × 255 = 53.55 is stored as 53.
                inputs.segmentation->childAt(3)->subProp("Alpha")->setValue(0.01F * static_cast<float>(round + step));
            });
            editAndAwaitCopy([&]() {
                // Thickness round + step + 1 ends at 19 + 2 + 1 = 22; odd steps set solid and even
                // steps dash.
                inputs.lines->GetSettingProperty()->childAt(0)->setValue(
                    QString("0, %1, %2").arg(step % 2 != 0 ? "solid" : "dash").arg(round + step + 1));
            });
        }
        if (round % 10 == 9) {
            // Save and Load in one edit replace every row while the copier keeps reading the
            // record.
            editAndAwaitCopy([&]() { inputs.Load(ThroughYaml(inputs.Save())); });
        }
    }
    // Let the copier see the last change before it stops.
    while (inputs.item.parameters->changed.load()) {
        // The loop above ends only once a copy has cleared the change mark, which the copier's
        // refresh does.
        std::this_thread::yield();
    }
    stop = true;
    copier.join();
    EXPECT_GT(copies.load(), 0);
    IppConfig last;
    // The mark is set by hand so that this last refresh copies even though nothing has changed
    // since the copier's final copy.
    inputs.item.parameters->changed = true;
    ASSERT_TRUE(RefreshConfig(*inputs.item.parameters, last));
    // 8 default rows plus one per round over 20 rounds gives 28; the two reloads keep that count.
    EXPECT_EQ(last.objectClassifications.size(), 28U);
    EXPECT_EQ(last.objectClassifications.at(0).text, "text 19");
    EXPECT_FLOAT_EQ(last.objectEffects.textScale, 20.02F);
    EXPECT_EQ(last.lineEffects.textThickness, 23);
    EXPECT_EQ(Rgb(last.objectClassifications.at(1).color), QColor(19, 2, 57));
    EXPECT_EQ(last.semanticSegmentationClassifications.at(3).color.alpha, 53);
    EXPECT_EQ(last.lineClassifications.at(0).scale, 22);
}
