#pragma once

#include <mysql.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Value.h"

namespace wadrin {

class Connection;

// The columns of a prepared statement's result, with the buffers that every execution fetches
// its values into, and the fetching of its rows.
class ResultColumns {
  public:
    // Reads the columns of the statement's result; none for a statement that returns no rows.
    void describe(MYSQL_STMT* stmt);
    bool empty() const { return columns_.empty(); }
    std::size_t size() const { return columns_.size(); }
    // The index of the column of that name in any case; npos when there is none.
    std::size_t indexOf(std::string_view name) const;

    // Reads every row of the statement's current result into rows; errors are the connection's.
    void fetchAll(Connection& connection, MYSQL_STMT* stmt, std::vector<std::vector<Value>>& rows);

  private:
    // What a column of the server's type is read into.
    enum class Class { Integer, Float, Decimal, Date, Time, DateTime, Text };
    struct Column {
        std::string name;  // upper-cased
        Class kind = Class::Text;
        long long integer = 0;
        double number = 0.0;
        MYSQL_TIME time{};
        std::string text;  // the first bytes of a text or decimal, as many as the buffer takes
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
    };
    static Class classify(enum_field_types type);
    static void bindTo(Column& column, MYSQL_BIND& bind);
    Value valueOf(Connection& connection, MYSQL_STMT* stmt, unsigned index) const;
    std::string fetchedText(Connection& connection, MYSQL_STMT* stmt, unsigned index) const;

    std::vector<Column> columns_;
    std::vector<MYSQL_BIND> binds_;
};

}  // namespace wadrin
