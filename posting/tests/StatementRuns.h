#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "db/Session.h"

namespace wadrin::test {

// Server statements run, by statement object; objects that ran none are left out.
using Runs = std::map<std::string, std::uint64_t>;

inline Runs executionsOf(const Session& s) {
    Runs runs;
    for (const Statement* q : {&s.MyQuery1, &s.MyQuery2, &s.MyQuery3, &s.MyQuery7, &s.MyQuery16,
                               &s.MyQuery55, &s.MyQuery66, &s.MyBABQ1})
        runs[q->name().toStdString()] = q->executions();
    return runs;
}

// The statements that the operation runs on the session's objects.
template <typename Operation>
Runs runsOf(const Session& session, Operation operation) {
    const Runs before = executionsOf(session);
    operation();
    Runs runs;
    for (const auto& [name, count] : executionsOf(session))
        if (count != before.at(name)) runs[name] = count - before.at(name);
    return runs;
}

}  // namespace wadrin::test
