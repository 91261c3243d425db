#include "api/api_object.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace kivo {

namespace {

// Qt writes JSON only as documents: wrap the value in an array and take it back out.
QByteArray jsonText(const QJsonValue& value) {
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

bool isStrictUtf8(const QByteArray& text) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(text);
  return !decoder.hasError();
}

// The text of a JSON string literal that starts at `quote`; `text` is valid JSON.
QString stringAt(const QByteArray& text, qsizetype quote, qsizetype end) {
  const QByteArrayView inner(text.constData() + quote + 1, end - quote - 1);
  if (!inner.contains('\\')) return QString::fromUtf8(inner);
  const QByteArray array = '[' + QByteArray(text.constData() + quote, end - quote + 1) + ']';
  return QJsonDocument::fromJson(array).array().first().toString();
}

// The names of the outermost object's members in the order they appear; `text` is valid JSON.
// Qt's own object sorts them, so the order has to come from the text itself.
QStringList memberNames(const QByteArray& text) {
  QStringList names;
  int depth = 0;
  bool nameNext = false;
  for (qsizetype at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      const qsizetype start = at;
      for (++at; text[at] != '"'; ++at) {
        if (text[at] == '\\') ++at;
      }
      if (depth == 1 && nameNext) {
        names.append(stringAt(text, start, at));
        nameNext = false;
      }
    } else if (c == '{' || c == '[') {
      ++depth;
      nameNext = depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      nameNext = true;
    }
  }
  return names;
}

}  // namespace

ApiObject::ApiObject(std::initializer_list<Member> members) {
  for (const auto& [name, value] : members) set(name, value);
}

void ApiObject::set(const QString& name, const QJsonValue& value) {
  const auto found = _index.constFind(name);
  if (found == _index.cend()) {
    _index.insert(name, _members.size());
    _members.append({name, value});
  } else {
    _members[*found].second = value;
  }
}

QJsonValue ApiObject::value(QStringView name) const {
  const auto found = _index.constFind(name.toString());
  return found == _index.cend() ? QJsonValue(QJsonValue::Undefined) : _members[*found].second;
}

bool ApiObject::contains(QStringView name) const {
  return !value(name).isUndefined();
}

QByteArray ApiObject::toJson() const {
  QByteArray json = "{";
  for (const auto& [name, value] : _members) {
    if (json.size() > 1) json += ',';
    json += jsonText(name) + ':' + jsonText(value);
  }
  return json + '}';
}

std::optional<ApiObject> ApiObject::fromJson(const QByteArray& text) {
  if (!isStrictUtf8(text)) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  ApiObject ordered;
  for (const QString& name : memberNames(text)) ordered.set(name, object.value(name));
  return ordered;
}

}  // namespace kivo
