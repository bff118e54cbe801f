/*
 * Checks an XML writer that builds its text in a growing memory buffer and saves it to a file on
 * request. Table cases compare the exact bytes, line ends and tabs included, because the layout is
 * part of what is promised. Further tests cover buffer growth, the pool that numbers overlapping
 * notations, and saving. The last one sends random text through the writer and reads it back with
 * Qt's parser, so escaping is judged by code other than the writer's own.
 */
#include "interchange/musicxml/xml_writer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/codepage.h"

namespace {

struct TLayoutCase {
  // The name is printed when the case fails.
  const char* name;
  // Receives a fresh writer and must close what it opens, since the loop below also expects depth
  // 0.
  std::function<void(CXmlWriter&)> build;
  std::string expected;
};

TEST(XmlWriterTest, WritesElementsAsTheLayoutRulesSay) {
  // A start tag begins with CR LF and one tab per level of depth. The end tag follows directly
  // after text, but gets a line of its own once the element has had child elements. Nothing is
  // written after the last end tag.
  const TLayoutCase cases[] = {
      {"text element at depth 0",
       [](CXmlWriter& w) {
         w.StartElement("a");
         w.AddText("x<y");
         w.EndElement();
       },
       "\r\n<a>x&lt;y</a>"},
      {"kept-open element with an attribute",
       [](CXmlWriter& w) {
         // The third argument keeps the start tag open. Attributes belong between this call and
         // CloseStartTag(), which writes the closing bracket.
         w.StartElement("a", false, true);
         w.AddAttribute("k", "v");
         w.CloseStartTag();
         w.EndElement();
       },
       "\r\n<a k=\"v\"></a>"},
      {"empty element takes no end tag",
       [](CXmlWriter& w) {
         // With the second argument also true, CloseStartTag() ends the element with a slash and
         // brings the depth back, so no EndElement() follows.
         w.StartElement("a", true, true);
         w.AddIntAttribute("n", -3);
         w.CloseStartTag();
       },
       "\r\n<a n=\"-3\"/>"},
      {"parent with two children",
       [](CXmlWriter& w) {
         w.StartElement("p");
         w.AddIntElement("c", 1);
         // Doubles are written with two decimals, so 6 becomes 6.00.
         w.AddDoubleElement("d", 6);
         w.EndElement();
       },
       "\r\n<p>\r\n\t<c>1</c>\r\n\t<d>6.00</d>\r\n</p>"},
      {"nested end tags stand under their start tags",
       [](CXmlWriter& w) {
         w.StartElement("a");
         w.StartElement("b");
         // An empty text still gives a start and an end tag, not the short form.
         w.AddTextElement("c", "");
         w.EndElement();
         w.EndElement();
       },
       "\r\n<a>\r\n\t<b>\r\n\t\t<c></c>\r\n\t</b>\r\n</a>"},
      {"five entities in an attribute",
       [](CXmlWriter& w) {
         w.AddEmptyElement("e", {{"v", "\"&'<>"}});
       },
       "\r\n<e v=\"&quot;&amp;&apos;&lt;&gt;\"/>"},
      {"forbidden control characters are left out, tab LF CR kept",
       [](CXmlWriter& w) { w.AddTextElement("t", std::string("a\x01\x1f\tb\nc\rd\x7f", 10)); },
       "\r\n<t>a\tb\nc\rd\x7f</t>"},
      {"Windows-1252 text becomes UTF-8",
       [](CXmlWriter& w) { w.AddTextElement("t", nv::Cp1252ToUtf8("\xE9\x80")); },
       "\r\n<t>\xC3\xA9\xE2\x82\xAC</t>"},
      {"declaration and doctype",
       [](CXmlWriter& w) {
         // The declaration and the doctype end with CR LF and the root's start tag begins with
         // one, hence the blank line between them.
         w.WriteDeclaration(false);
         w.WriteDoctype("r PUBLIC \"x\"");
         w.StartElement("r");
         w.EndElement();
       },
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<!DOCTYPE r PUBLIC "
       "\"x\">\r\n\r\n<r></r>"},
  };
  for (const TLayoutCase& c : cases) {
    CXmlWriter writer;
    c.build(writer);
    EXPECT_EQ(writer.GetText(), c.expected) << c.name;
    EXPECT_EQ(writer.GetDepth(), 0) << c.name;
  }
}

TEST(XmlWriterTest, BannerCommentIsSeventyTwoBytes) {
  CXmlWriter writer;
  writer.WriteBannerComment();
  // The length adds up as 4 + 2 + 59 + 2 + 3 + 2 = 72.
  EXPECT_EQ(writer.GetText(), "<!--\r\n" + std::string(59, '=') + "\r\n-->\r\n");
  EXPECT_EQ(writer.GetLength(), 72);
}

TEST(XmlWriterTest, GrowsWhenTheBufferWouldBeFull) {
  struct {
    int32_t fill;
    int32_t reserve;
    // The buffer starts at 10240 and grows as soon as length plus reserve reaches the capacity, by
    // 10240 or by the reserve if that is larger. So 10239 + 1 gives 20480, and 10239 + 20000 gives
    // 10240 + 20000 = 30240. A fill of 10240 has already grown the buffer to 20480 before the
    // reserve of 20000 makes it 40480.
    int32_t capacity;
  } const cases[] = {
      {10239, 0, 10240},     {10239, 1, 20480}, {10240 - 100, 100, 20480}, {10239, 20000, 30240},
      {10240, 20000, 40480}, {0, 10239, 10240}, {0, 10240, 20480},
  };
  for (const auto& c : cases) {
    CXmlWriter writer;
    writer.AppendString(std::string(static_cast<size_t>(c.fill), 'x'));
    writer.Reserve(c.reserve);
    EXPECT_EQ(writer.GetCapacity(), c.capacity) << c.fill << " + " << c.reserve;
    EXPECT_EQ(writer.GetLength(), c.fill);
  }
  CXmlWriter writer;
  const std::string big(50000, 'y');
  writer.AppendString(big);
  EXPECT_EQ(writer.GetText(), big);
}

TEST(XmlWriterTest, NumberPoolHandsOutTheLowestFreeNumber) {
  CXmlNumberPool pool;
  // The pool has six numbers; keys 10 to 60 take them in order, and a seventh key gets 0.
  for (uint32_t key = 1; key <= 6; ++key) EXPECT_EQ(pool.Acquire(key * 10), static_cast<int>(key));
  EXPECT_EQ(pool.Acquire(70), 0);
  EXPECT_EQ(pool.Find(30), 3);
  EXPECT_EQ(pool.Release(20), 2);
  // The key was given up by the line above, so a second release finds nothing and answers 0.
  EXPECT_EQ(pool.Release(20), 0);
  EXPECT_EQ(pool.Find(20), 0);
  // Number 2 is the one that came free, so the new key gets it.
  EXPECT_EQ(pool.Acquire(80), 2);
  EXPECT_EQ(pool.Find(0), 0);
  EXPECT_EQ(pool.Release(0), 0);
}

TEST(XmlWriterTest, SaveToFileReplacesTheFileOrFailsWithAReason) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "xml_writer_save";
  std::filesystem::create_directories(folder);
  CXmlWriter writer;
  writer.AddTextElement("a", "b");
  std::string error;
  const auto path = folder / "out.xml";
  ASSERT_TRUE(writer.SaveToFile(path.string(), &error)) << error;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\r\n<a>b</a>");
  // The writer does not create the absent folder; it returns false and fills in the reason.
  EXPECT_FALSE(writer.SaveToFile((folder / "missing" / "out.xml").string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// Random Windows-1252 strings as text and attribute values read back the
// same through an independent parser, less the characters XML forbids.
TEST(XmlWriterTest, RandomTextReadsBackThroughQtParser) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(46);
  for (int round = 0; round < 300; ++round) {
    std::string cp1252;
    const int length = static_cast<int>(random() % 40);
    // Bytes run from 1 to 255; zero is left out.
    for (int i = 0; i < length; ++i) cp1252 += static_cast<char>(1 + random() % 255);
    const std::string text = nv::Cp1252ToUtf8(cp1252);
    std::string kept;
    // The cast matters where char is signed: the bytes of multi-byte UTF-8 characters would be
    // negative there and would be dropped as control characters.
    for (char c : text)
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += c;

    CXmlWriter writer;
    writer.WriteDeclaration(false);
    writer.StartElement("r", false, true);
    writer.AddAttribute("v", text);
    writer.CloseStartTag();
    writer.AddText(text);
    writer.EndElement();

    QXmlStreamReader reader(
        QByteArray(writer.GetText().data(), static_cast<qsizetype>(writer.GetText().size())));
    ASSERT_TRUE(reader.readNextStartElement()) << reader.errorString().toStdString();
    // Attribute values normalise white space; element text keeps it, with
    // CR LF and lone CR read as LF.
    QString attribute = QString::fromUtf8(kept);
    // The pair goes first so that it becomes one space; replacing single characters first would
    // give two.
    attribute.replace(QLatin1String("\r\n"), QLatin1String(" "));
    attribute.replace(QRegularExpression(QStringLiteral("[\\t\\n\\r]")), QStringLiteral(" "));
    EXPECT_EQ(reader.attributes().value("v").toString(), attribute) << round;
    QString content = QString::fromUtf8(kept);
    // Again the pair comes before the lone CR, or CR LF would turn into two line feeds.
    content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    content.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EXPECT_EQ(reader.readElementText(), content) << round;
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  }
}

}  // namespace
