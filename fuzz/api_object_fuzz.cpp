// libFuzzer harness for reading the service's answers.
#include <cstdlib>

#include "api/api_object.h"

namespace {

QStringList names(const kivo::ApiObject& object) {
  QStringList all;
  for (const auto& member : object.members()) all.append(member.first);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<kivo::ApiObject> read = kivo::ApiObject::fromJson(text);
  if (!read) return 0;
  // Every member is found by its name with the value it has in its place.
  for (const auto& [name, value] : read->members()) {
    if (read->value(name) != value) std::abort();
  }
  // What was read writes back out and reads again with the same members in the same order.
  const std::optional<kivo::ApiObject> again = kivo::ApiObject::fromJson(read->toJson());
  if (!again || names(*again) != names(*read)) std::abort();
  return 0;
}
