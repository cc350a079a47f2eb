// Reading typed fields out of decoded JSON maps, for the records of the library and the
// settings. A missing key and JSON null both count as absent; a value of another type throws a
// RecordError that names the field.
#pragma once

#include <QString>
#include <optional>

#include "base/json_file_store.h"
#include "base/app_errors.h"

namespace jsonfields {

// The value under key, or null when the key is missing or holds null.
inline const Json* present(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] inline void wrongType(const char* key, const char* wanted) {
  throw RecordError(QStringLiteral("\"%1\" không phải %2").arg(QString::fromUtf8(key), QString::fromUtf8(wanted)));
}

inline QString toQString(const Json& text) { return QString::fromStdString(text.get_ref<const std::string&>()); }
inline Json fromQString(const QString& text) { return text.toStdString(); }

inline std::optional<QString> optionalText(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "text");
  return toQString(*v);
}

inline QString text(const Json& map, const char* key, const QString& fallback) {
  return optionalText(map, key).value_or(fallback);
}

inline std::optional<bool> optionalFlag(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "true/false");
  return v->get<bool>();
}

inline bool flag(const Json& map, const char* key, bool fallback) { return optionalFlag(map, key).value_or(fallback); }

// Any JSON number as a whole number: fractions truncated toward zero, out-of-range values
// clamped to the 64-bit range.
inline qint64 wholeNumber(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<qint64>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<quint64>();
    return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
  }
  const double d = v.get<double>();
  if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return qint64(d);
}

inline std::optional<qint64> optionalWhole(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "số");
  return wholeNumber(*v);
}

inline std::optional<double> optionalReal(const Json& map, const char* key) {
  const Json* v = present(map, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "số");
  return v->get<double>();
}

template <typename T>
T clamped(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace jsonfields
