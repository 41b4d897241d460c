// Objects written straight from their fields: numbers as Qt writes them, and every kind of
// object, with every kind of name and value, byte for byte as their property lists write them.
#include "scene/blockwriter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QTextStream>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "scene/floattext.h"
#include "scene/readerxml.h"
#include "scene/rendersettings.h"
#include "scene/rtobjcube.h"
#include "scene/rtobjdisk.h"
#include "scene/rtobjplane.h"
#include "scene/rtobjsphere.h"
#include "scene/runwriter.h"
#include "scene/scenedata.h"

namespace {

std::string ours(float v) {
    char text[Reader::kFloatTextBytes];
    return std::string(text, size_t(Reader::floatText(v, text)));
}

std::string qts(float v) { return QString::number(v, 'g', 6).toStdString(); }

// The scene's text, written with or without the direct writer.
QByteArray textOf(SceneData& scene, bool direct) {
    Reader::ReaderXml writer;
    writer.registerScene(&scene);
    writer.setQuickWriting(direct);
    QByteArray text;
    QTextStream stream(&text, QIODevice::WriteOnly);
    writer.write(stream);
    stream.flush();
    return text;
}

}  // namespace

// Random bit patterns (every exponent, subnormals, NaNs), exact ties at the sixth digit, which
// Qt rounds away from zero, the neighbours of powers of ten and the special values.
TEST(FloatText, WritesWhatQtWrites) {
    std::mt19937 rng(11);
    int checked = 0;
    const auto check = [&](float v) {
        ++checked;
        ASSERT_EQ(ours(v), qts(v)) << std::hexfloat << v;
    };
    for (int i = 0; i < 1000000; ++i) {
        const uint32_t bits = rng();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        check(v);
    }
    // 430492.5, 1234.125, 0.0009765625 ... : printf would round these to even.
    for (int i = -300000; i <= 300000; i += 7) {
        check(float(i) + 0.5f);
        check(float(i) / 8.0f + 1000.0f);
        check(float(i) / 1024.0f);
        check(float(i) * 64.0f + 32.0f);
    }
    for (int e = -45; e <= 38; ++e) {
        const float p = float(std::pow(10.0, e));
        for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e38f), p * 0.9999995f,
                        p * 9.999995f, p * 9.9999949f})
            check(v), check(-v);
    }
    for (float v : {0.0f,
                    -0.0f,
                    std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::lowest(),
                    1e-30f,
                    1e30f,
                    999999.5f,
                    999998.5f,
                    99999.95f,
                    0.0001f,
                    0.00001f,
                    123456.0f,
                    1234567.0f,
                    0.5f,
                    1.0f,
                    -2.5f})
        check(v);
    EXPECT_GT(checked, 1000000);
}

// Every kind of object is written directly (else it would silently take the slow way), at any
// indent, as its property list's elements write themselves.
TEST(BlockWriter, KnowsEveryObjectsPropertiesAtAnyIndent) {
    const auto blockOf = [](auto& object, int indent, bool direct) {
        Reader::PropertyList list;
        object.getProperties(list);
        QByteArray bytes;
        if (direct) {
            const Reader::BlockWriter writer(QStringLiteral("thing"), indent, list, &object,
                                             sizeof object);
            EXPECT_TRUE(writer.usable()) << typeid(object).name();
            writer.write(&object, object, bytes);
            return bytes;
        }
        QTextStream out(&bytes, QIODevice::WriteOnly);
        Reader::writeIndent(out, Reader::kIndentBase + indent);
        out << "<thing>\n";
        for (const auto& element : list) element->writeXml(Reader::kIndentBase + indent, out);
        Reader::writeIndent(out, Reader::kIndentBase + indent);
        out << "</thing>\n";
        out.flush();
        return bytes;
    };
    const auto check = [&](auto& object) {
        for (int indent : {0, 3}) {
            EXPECT_EQ(blockOf(object, indent, true).toStdString(),
                      blockOf(object, indent, false).toStdString())
                << typeid(object).name() << ", indent " << indent;
        }
    };
    rtObjSphere<1> sphere;
    sphere.name = QStringLiteral("\u0080\u00ff<");
    sphere.center = Vec4f(1.25f, -3.0f, 1e-7f, 0.0f);
    sphere.setVelocity(Vec4f(0.25f, 0.0f, 0.0f, 0.0f));
    check(sphere);
    rtObjSphere<0> moving;
    moving.mov = Vec4f(0.0f, 0.5f, 0.0f, 0.0f);
    check(moving);
    rtObjPlane plane;
    check(plane);
    rtObjCube cube;
    cube.texzx = QStringLiteral("zx");
    check(cube);
    rtObjDisk disk;
    disk.rin = 3.0f;
    disk.rout = 9.0f;
    check(disk);
}

// A hand-written block: names with characters to escape and beyond Latin-1, optional values
// left out while zero.
TEST(BlockWriter, WritesTheBlocksThePropertyListsWrite) {
    const QByteArray file =
        QStringLiteral(
            "<tavolinfile>\n"
            "<sphere><name>a&amp;b&lt;c&gt;</name><center>1.5;-2;1e+07;0</center>"
            "<radius>0.333333333</radius><texname>t\u00e9</texname></sphere>\n"
            "<sphere><center>0;0;0;0</center><radius>1</radius><texname>\u20ac\u4e2d</texname>"
            "<velocity>0.5;0;0;0</velocity></sphere>\n"
            "<newdisk><normal>0;0;1;0</normal><rout>10</rout><tmax>5000</tmax></newdisk>\n"
            "<newdisk><rout>10</rout><rin>2</rin></newdisk>\n"
            "</tavolinfile>\n")
            .toUtf8();
    SceneData scene;
    Reader::ReaderXml reader;
    reader.registerScene(&scene);
    ASSERT_TRUE(reader.parseText(file)) << reader.errorText().toStdString();
    const QByteArray direct = textOf(scene, true);
    EXPECT_EQ(direct.toStdString(), textOf(scene, false).toStdString());
    const QByteArray expectedFirst = QStringLiteral(
                                         "  <sphere>\n"
                                         "    <name>a&amp;b&lt;c&gt;</name>\n"
                                         "    <center>1.5;-2;1e+07;0</center>\n"
                                         "    <radius>0.333333</radius>\n"
                                         "    <texname>t\u00e9</texname>\n"
                                         "  </sphere>\n"
                                         "  <sphere>\n"
                                         "    <name></name>\n"
                                         "    <center>0;0;0;0</center>\n"
                                         "    <radius>1</radius>\n"
                                         "    <texname>\u20ac\u4e2d</texname>\n"
                                         "    <velocity>0.5;0;0;0</velocity>\n"
                                         "  </sphere>\n")
                                         .toUtf8();
    EXPECT_TRUE(direct.contains(expectedFirst)) << direct.toStdString();
    EXPECT_TRUE(direct.contains("    <rin>2</rin>\n"));
    EXPECT_EQ(direct.count("<rin>"), 1);
}

// Thousands of objects of every kind with random values and names, more than two runs long,
// so that the runs written side by side are compared too; and the text reads back into itself.
TEST(BlockWriter, EveryKindOfObjectAgreesWithItsPropertyList) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-12, 12);
    const auto number = [&] {
        const int pick = int(rng() % 8);
        if (pick == 0) return 0.0f;
        if (pick == 1) return float(int(rng() % 2001) - 1000) / 8.0f;  // ties at the sixth digit
        return unit(rng) * std::pow(10.0f, float(exponent(rng)));
    };
    const auto text = [](float v) { return QString::number(double(v), 'g', 9); };
    const auto vec = [&](bool mayBeZero) {
        if (mayBeZero && rng() % 2) return QStringLiteral("0;0;0;0");
        return text(number()) + ';' + text(number()) + ';' + text(number()) + ';' + text(number());
    };
    // Sizes greater than 0 and edges of some length in general directions, as a file must give
    // them.
    const auto positive = [&] {
        const float v = std::fabs(number());
        return text(v > 0.0f ? v : 0.5f);
    };
    // Edge k leans towards axis k, so that a plane's two edges and a cube's three span it.
    const auto edge = [&](int k) {
        QString t;
        for (int i = 0; i < 3; ++i) t += text(i == k ? 2.0f + unit(rng) : 0.3f * unit(rng)) + ';';
        return t + text(number());
    };
    // Slower than light, as a file must give it.
    const auto velocity = [&] {
        if (rng() % 2) return QStringLiteral("0;0;0;0");
        return text(unit(rng) / 2) + ';' + text(unit(rng) / 2) + ';' + text(unit(rng) / 2) + ";0";
    };
    const QString names[] = {QString(),
                             QStringLiteral("plain"),
                             QStringLiteral("a&amp;b"),
                             QStringLiteral("x&lt;y&gt;"),
                             QStringLiteral("caf\u00e9"),
                             QStringLiteral("\u0444\u2603"),
                             QStringLiteral("\U0001f600z")};
    const auto name = [&] { return names[rng() % (sizeof names / sizeof names[0])]; };
    QString file = QStringLiteral("<tavolinfile>\n");
    const int count = 2 * int(Reader::kWriteRunItems) + 99;
    for (int i = 0; i < count; ++i) {
        // Disks, whose spectrum takes a while to make, are few.
        switch (rng() % 41 / 10) {
            case 0:
                file += "<sphere><name>" + name() + "</name><center>" + vec(false) +
                        "</center><radius>" + positive() + "</radius><texname>" + name() +
                        "</texname><velocity>" + velocity() + "</velocity></sphere>\n";
                break;
            case 1:
                file += "<movsphere><name>" + name() + "</name><center>" + vec(false) +
                        "</center><tmin>" + text(number()) + "</tmin><tmax>" + text(number()) +
                        "</tmax><mov>" + vec(true) + "</mov><radius>" + positive() +
                        "</radius><texname>" + name() + "</texname></movsphere>\n";
                break;
            case 2:
                file += "<plane><name>" + name() + "</name><pos>" + vec(false) + "</pos><x>" +
                        edge(0) + "</x><y>" + edge(1) + "</y><sx>" + positive() + "</sx><sy>" +
                        positive() + "</sy><texname>" + name() + "</texname><velocity>" +
                        velocity() + "</velocity></plane>\n";
                break;
            case 3:
                file += "<cube><name>" + name() + "</name><pos>" + vec(false) + "</pos><x>" +
                        edge(0) + "</x><y>" + edge(1) + "</y><z>" + edge(2) + "</z><sx>" +
                        positive() + "</sx><sy>" + positive() + "</sy><sz>" + positive() +
                        "</sz><texxy>" + name() + "</texxy><texyz>" + name() + "</texyz><texzx>" +
                        name() + "</texzx><velocity>" + velocity() + "</velocity></cube>\n";
                break;
            default: {
                // Only a disk with a normal, rin >= 0 and rout > rin is read.
                const float rin = rng() % 2 ? 0.0f : std::fabs(number());
                file += "<newdisk><name>" + name() + "</name><normal>" + edge(2) +
                        "</normal><rout>" + text(2.0f * rin + 1.0f + std::fabs(number())) +
                        "</rout><rin>" + text(rin) + "</rin><tmax>" +
                        text(300.0f + float(rng() % 10000)) + "</tmax></newdisk>\n";
                break;
            }
        }
    }
    file += QStringLiteral("</tavolinfile>\n");
    SceneData scene;
    Reader::ReaderXml reader;
    reader.registerScene(&scene);
    ASSERT_TRUE(reader.parseText(file.toUtf8())) << reader.errorText().toStdString();
    ASSERT_EQ(scene.objects.items.size(), size_t(count));

    const QByteArray direct = textOf(scene, true);
    const QByteArray listed = textOf(scene, false);
    ASSERT_EQ(direct.size(), listed.size());
    EXPECT_TRUE(direct == listed);
    for (const char* tag :
         {"<sphere>", "<movsphere>", "<plane>", "<cube>", "<newdisk>", "<velocity>", "<rin>",
          "&amp;", "&lt;", "caf\xc3\xa9", "\xf0\x9f\x98\x80"})
        EXPECT_GT(direct.count(tag), 50) << tag;

    SceneData again;
    Reader::ReaderXml rereader;
    rereader.registerScene(&again);
    ASSERT_TRUE(rereader.parseText(direct)) << rereader.errorText().toStdString();
    EXPECT_TRUE(textOf(again, true) == direct);
}
