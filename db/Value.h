#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "base/DateTime.h"

namespace wadrin {

// The kinds through which values are bound and read.
enum class ValueKind { Null, Integer, String, Float, Date, Time, DateTime };

// One bound parameter or one column value of a row.
struct Value {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0;
    double number = 0.0;  // Float, Date, Time and DateTime values
    std::string bytes;    // String values, in the ANSI code page
};

// A column value read by name. Null values and reads from a result without rows give 0, the
// date-time value 0 or empty text.
class Field {
  public:
    explicit Field(const Value* value) : value_(value) {}
    // A field with its own copy of the value, still readable once its result has gone.
    explicit Field(Value value)
        : owned_(std::make_shared<const Value>(std::move(value))), value_(owned_.get()) {}
    bool isNull() const { return value_ == nullptr || value_->kind == ValueKind::Null; }
    // This field with its own copy of the value.
    Field kept() const { return Field(isNull() ? Value{} : *value_); }
    std::int32_t asInteger() const;
    double asFloat() const;
    DateTimeValue asDateTime() const;
    QString asString() const;

  private:
    std::shared_ptr<const Value> owned_;
    const Value* value_;
};

class Parameter {
  public:
    explicit Parameter(Value& value) : value_(value) {}
    void setInteger(std::int32_t value);
    void setString(const QString& value);
    void setFloat(double value);
    void setDate(DateTimeValue value);
    void setTime(DateTimeValue value);

  private:
    Value& value_;
};

}  // namespace wadrin
