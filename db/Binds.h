#pragma once

#include <mysql.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "Value.h"

namespace wadrin {

// The parameter buffers of server-side prepared statements: one value a parameter, or an array
// of values a parameter (one a row) for a single execution of many rows.

using ValueRows = std::vector<std::vector<Value>>;

// Points a parameter's bind at its value; dates and times go through the time buffer.
void bindValue(MYSQL_BIND& bind, Value& value, MYSQL_TIME& time);

// What a row of values takes in one execution at most: their encoding, and for each parameter an
// indicator byte (arrays) or two type bytes and a bit of the NULL map (single executions).
std::size_t boundOfRow(const std::vector<Value>& row);

// The kind that the value at `index` has in every row where it is not NULL, a date-time counting
// as a time (both are sent as TIME); none when two rows differ. An array of parameters holds
// values of one type.
std::optional<ValueKind> oneKind(const ValueRows& rows, std::size_t index);

// Whether every value has one kind in all the rows (oneKind).
bool oneKindEach(const ValueRows& rows);

// Whether the server takes arrays of parameters in one execution (MariaDB does, MySQL does not).
bool takesParameterArrays(MYSQL* mysql);

// One parameter's values for every row of an array-bound execution, laid out as Connector/C
// reads a column: integers and doubles side by side, texts, dates and times through pointers,
// NULL by the indicator. The texts stay in the rows, which must outlive the execution.
class ParameterArray {
  public:
    // Lays out the values at `index`; false when two rows bind them with different kinds.
    bool fill(ValueRows& rows, std::size_t index);
    void bindTo(MYSQL_BIND& bind);

  private:
    ValueKind kind_ = ValueKind::Null;
    std::vector<long long> integers_;
    std::vector<double> numbers_;
    std::vector<MYSQL_TIME> times_;
    std::vector<void*> pointers_;
    std::vector<unsigned long> lengths_;
    std::vector<char> indicators_;
};

}  // namespace wadrin
