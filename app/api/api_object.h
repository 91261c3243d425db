#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>

namespace kivo {

// A JSON object that keeps its members in the order they were set: request bodies go out in
// the order the service expects, and answers read back in the order they came.
class ApiObject {
 public:
  using Member = std::pair<QString, QJsonValue>;

  ApiObject() = default;
  ApiObject(std::initializer_list<Member> members);

  // Replaces the value of a member in its place, or appends the member.
  void set(const QString& name, const QJsonValue& value);
  // The member's value; undefined when there is none.
  QJsonValue value(QStringView name) const;
  bool contains(QStringView name) const;
  const QList<Member>& members() const { return _members; }

  // Compact JSON text, members in order.
  QByteArray toJson() const;
  // The object that `text` holds; none unless it is strict UTF-8 and a JSON object.
  static std::optional<ApiObject> fromJson(const QByteArray& text);

  bool operator==(const ApiObject&) const = default;

 private:
  QList<Member> _members;
  // Where each name sits in `_members`, so that an answer with many members decodes in
  // linear time.
  QHash<QString, qsizetype> _index;
};

}  // namespace kivo
