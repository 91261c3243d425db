/*
 * Checks that ApiObject keeps the order of its members through building, writing and parsing,
 * where QJsonObject would sort them. Objects are built from pairs or with set(), written by
 * toJson() and read back by fromJson(), which gives an empty optional for text it refuses. The
 * names() helper exposes the order for comparison. The tests share no state and need no service.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "api/api_object.h"

namespace kivo {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList names(const ApiObject& object) {
  QStringList all;
  for (const auto& member : object.members()) all.append(member.first);
  return all;
}

TEST(ApiObject, WritesMembersInTheOrderSet) {
  ApiObject body{{u"number"_s, u"123456789012345"_s}, {u"cycle"_s, u"monthly"_s}};
  EXPECT_EQ(body.toJson(), R"({"number":"123456789012345","cycle":"monthly"})");

  body.set(u"number"_s, u"say \"hi\"\n\u00e9"_s);  // replaced in place, escaped as JSON
  body.set(u"a"_s, true);
  EXPECT_EQ(body.toJson(),
            "{\"number\":\"say \\\"hi\\\"\\n\xc3\xa9\",\"cycle\":\"monthly\",\"a\":true}");
  EXPECT_EQ(ApiObject().toJson(), "{}");
}

TEST(ApiObject, ReadsMembersInTheOrderTheyCame) {
  // The brace, comma and escaped quote inside the value of alpha would mislead a search for the
  // end of a member that ignored strings; the nested object and array do the same for one that
  // ignored depth.
  const std::optional<ApiObject> read = ApiObject::fromJson(
      R"( { "zeta" : 1, "server": {"pubkey": "k", "endpoint": "e:1"}, "list": [{"x": 2}, "y"],
            "alpha": "a,b}\"", "mid": null, "zeta": 3 } )");
  ASSERT_TRUE(read);
  // A repeated name keeps its first place and takes its last value, as a map does.
  EXPECT_EQ(names(*read), (QStringList{u"zeta"_s, u"server"_s, u"list"_s, u"alpha"_s, u"mid"_s}));
  EXPECT_EQ(read->value(u"zeta"), QJsonValue(3));
  EXPECT_EQ(read->value(u"server").toObject().value(u"endpoint"_s), QJsonValue(u"e:1"_s));
  EXPECT_EQ(read->value(u"list").toArray().size(), 2);
  EXPECT_EQ(read->value(u"alpha"), QJsonValue(u"a,b}\""_s));
  // A null member and a missing one must stay distinct: the first is contained and null, the
  // second isn't contained and reads as undefined.
  EXPECT_TRUE(read->value(u"mid").isNull());
  EXPECT_TRUE(read->contains(u"mid"));
  EXPECT_FALSE(read->contains(u"missing"));
  EXPECT_TRUE(read->value(u"missing").isUndefined());
}

TEST(ApiObject, ReadsEscapedNamesAndRoundTrips) {
  const ApiObject written{{u"b\"q"_s, 1}, {u"\u00fc"_s, u"\u00f4"_s}, {u"a"_s, QJsonArray{1, 2}}};
  const std::optional<ApiObject> read = ApiObject::fromJson(written.toJson());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, written);
  // These are raw strings, so the parser itself sees the escapes: the first name must come out as
  // Ab and the second as a single backslash.
  EXPECT_EQ(names(*ApiObject::fromJson(R"({"\u0041b":1,"\\":2})")),
            (QStringList{u"Ab"_s, u"\\"_s}));
}

TEST(ApiObject, RefusesAnythingButAJsonObjectInStrictUtf8) {
  struct Case {
    const char* what;
    QByteArray text;
  };
  // From "bad byte in string" on, the JSON structure is fine but the bytes aren't UTF-8, so a
  // decoder that put in replacement characters would let them through. For example, F4 90 80 80
  // would stand for U+110000, one past the last code point.
  const Case cases[]{
      {"array", "[1,2]"},
      {"string", "\"text\""},
      {"number", "42"},
      {"null", "null"},
      {"empty", ""},
      {"blank", "  \n"},
      {"html", "<html><body>Bad Gateway</body></html>"},
      {"truncated", "{\"a\":1"},
      {"trailing", "{\"a\":1} x"},
      {"trailing comma", "{\"a\":1,}"},
      {"single quotes", "{'a':1}"},
      {"bad byte in string", "{\"a\":\"\xff\"}"},
      {"truncated sequence", "{\"a\":\"\xc3\"}"},
      {"overlong slash", "{\"a\":\"\xc0\xaf\"}"},
      {"encoded surrogate", "{\"a\":\"\xed\xa0\x80\"}"},
      {"beyond U+10FFFF", "{\"a\":\"\xf4\x90\x80\x80\"}"},
      {"latin-1 name", "{\"caf\xe9\":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ApiObject::fromJson(c.text));
  }
  // Valid sequences of two and four bytes must still pass. The literal is split after \xb8 because
  // the following b is a hex digit and would join the escape.
  const std::optional<ApiObject> valid = ApiObject::fromJson(
      "{\"city\":\"K\xc3\xb8"
      "benhavn \xf0\x9f\x8c\x8d\"}");
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid->value(u"city"), QJsonValue(u"K\u00f8benhavn \U0001F30D"_s));
}

QByteArray objectWithNames(int count) {
  QByteArray text = "{";
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += "\"name" + QByteArray::number(i) + "\":" + QByteArray::number(i);
  }
  return text + '}';
}

TEST(ApiObject, ManyNamesKeepTheirOrderAndAreFoundByName) {
  // Names run from name0 to name79999, so name80000 is the first one absent.
  const std::optional<ApiObject> read = ApiObject::fromJson(objectWithNames(80000));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->members().size(), 80000);
  EXPECT_EQ(read->members()[79999].first, u"name79999"_s);
  EXPECT_EQ(read->value(u"name31415"), QJsonValue(31415));
  EXPECT_FALSE(read->contains(u"name80000"));
}

}  // namespace
}  // namespace kivo
