#ifndef TARNVIEW_TEST_SUPPORT_RVIZ_YAML_H
#define TARNVIEW_TEST_SUPPORT_RVIZ_YAML_H

// Configurations through rviz's own YAML writer and reader, as a .rviz file holds them.

#include <QString>
#include <gtest/gtest.h>
#include <rviz/config.h>
#include <rviz/yaml_config_reader.h>
#include <rviz/yaml_config_writer.h>

namespace tarnview_test {

// The text rviz's writer makes of the configuration; a writer error fails the test.
inline QString YamlText(const rviz::Config& config)
{
    rviz::YamlConfigWriter writer;
    const QString text = writer.writeString(config);
    EXPECT_FALSE(writer.error()) << writer.errorMessage().toStdString();
    return text;
}

// The configuration rviz's reader reads from the text; a reader error fails the test.
inline rviz::Config FromYaml(const QString& text)
{
    rviz::Config read;
    rviz::YamlConfigReader reader;
    reader.readString(read, text);
    EXPECT_FALSE(reader.error()) << reader.errorMessage().toStdString();
    return read;
}

// Written and read back, as a saved and reopened .rviz file; `text`, when given, receives
// the written text.
inline rviz::Config ThroughYaml(const rviz::Config& config, QString* text = nullptr)
{
    const QString yaml = YamlText(config);
    if (text != nullptr) {
        *text = yaml;
    }
    return FromYaml(yaml);
}

}  // namespace tarnview_test

#endif
